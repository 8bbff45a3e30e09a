// The real program with its standard output on a pseudo-terminal: what a
// terminal gets under different TERM, NO_COLOR and locales.
#include <clocale>
#include <gtest/gtest.h>
#include <string>

#include "support/e2e.h"
#include "support/screens.h"
#include "term/terminfo.h"

using testing_support::kMainMenuEndOnTerminal;
using testing_support::kShutdownEndOnTerminal;
using testing_support::Session;
using testing_support::TempDir;

namespace {

struct Demo : TempDir {
    Demo() {
        write("Keys.tdf", testing_support::kOneKey);
        write("Levels.tdf", testing_support::kOneLevel);
        write("Confing.tdf", "5 1 14 0 0 0 0 ");
    }
};

// Runs to the menu, then ends the program with 0.
std::string runToExit(const std::map<std::string, std::string> &env, const std::string &menuText) {
    Demo d;
    Session s(d.path(), env, true);
    EXPECT_NE(s.waitFor(menuText), std::string::npos) << s.out();
    s.type("0\n");
    EXPECT_EQ(s.finish(), 0);
    return s.out();
}

bool localeExists(const char *name) {
    std::string old = std::setlocale(LC_ALL, nullptr);
    bool ok = std::setlocale(LC_ALL, name) != nullptr;
    std::setlocale(LC_ALL, old.c_str());
    return ok;
}

} // namespace

TEST(TerminalE2E, DumbTerminalGetsNoEscapeSequence) {
    for (const char *term : {"dumb", "no-such-terminal"}) {
        std::string out = runToExit({{"TERM", term}, {"LANG", "C.UTF-8"}},
                                    "    1. Pogra\xc4\x87 na fortepianie\r\n");
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << term << ": " << out;
        EXPECT_NE(out.find(kShutdownEndOnTerminal), std::string::npos) << term;
    }
}

TEST(TerminalE2E, NoColorKeepsEverythingButTheColours) {
    const platform::TerminalCaps xterm = platform::loadTerminalCaps("xterm-256color", true);
    const std::string yellowOnBlue = platform::attributeSequence(xterm, 1 * 16 + 14);
    ASSERT_FALSE(yellowOnBlue.empty());
    std::string coloured =
        runToExit({{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}, kMainMenuEndOnTerminal);
    EXPECT_NE(coloured.find(yellowOnBlue + xterm.clear), std::string::npos);
    std::string plain =
        runToExit({{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"NO_COLOR", "1"}},
                  kMainMenuEndOnTerminal);
    EXPECT_NE(plain.find(xterm.clear), std::string::npos) << plain;
    EXPECT_LT(plain.find(xterm.enterAlt), plain.find(xterm.clear)) << plain;
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(plain.find(xterm.fg[c]), std::string::npos) << "letter colour " << c;
        EXPECT_EQ(plain.find(xterm.bg[c]), std::string::npos) << "background " << c;
    }
}

// The program runs on the alternate screen and never erases the scrollback;
// the shutdown lines come after the user's screen is back, so they stay.
TEST(TerminalE2E, UsersScreenAndScrollbackAreKept) {
    const platform::TerminalCaps xterm = platform::loadTerminalCaps("xterm-256color", true);
    const char *locale = "pl_PL.ISO-8859-2";
    ASSERT_TRUE(localeExists(locale)) << locale << " is missing: run tools/install-deps";
    std::string out = runToExit({{"TERM", "xterm-256color"}, {"LANG", locale}},
                                "    1. Pogra\xe6 na fortepianie\r\n");
    EXPECT_EQ(out.find("\x1b[3J"), std::string::npos) << "the scrollback is never erased";
    std::size_t enter = out.find(xterm.enterAlt), firstClear = out.find(xterm.clear);
    std::size_t leave = out.rfind(xterm.leaveAlt), lastClear = out.rfind(xterm.clear);
    std::size_t shutdown = out.find("Zmienienie strony kodowej! \r\n");
    ASSERT_NE(enter, std::string::npos);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_LT(enter, firstClear);
    EXPECT_LT(lastClear, leave);
    EXPECT_LT(leave, shutdown);
    EXPECT_EQ(out.find(xterm.enterAlt, enter + 1), std::string::npos) << "entered once";
    // ISO-8859-2 has every Polish letter: no warning, the letters as its bytes.
    EXPECT_EQ(out.find("Wystapil blad"), std::string::npos);
    EXPECT_NE(out.find("    3. Pu\xb6"
                       "ci\xe6 wcze\xb6niej u\xb3o\xbfon\xb1 piosenk\xea\r\n"),
              std::string::npos);
    EXPECT_NE(out.find(kShutdownEndOnTerminal, shutdown), std::string::npos);
}

TEST(TerminalE2E, SignalLeavesTheAlternateScreen) {
    const platform::TerminalCaps xterm = platform::loadTerminalCaps("xterm-256color", true);
    Demo d;
    Session s(d.path(), {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}, true);
    ASSERT_NE(s.waitFor(kMainMenuEndOnTerminal), std::string::npos) << s.out();
    s.terminate();
    s.finish();
    const std::string &out = s.out();
    // The colours reset after the user's screen is back: it restores those
    // in force when the alternate screen was entered.
    const std::string ending = xterm.leaveAlt + xterm.resetAttrs;
    ASSERT_GE(out.size(), ending.size());
    EXPECT_EQ(out.substr(out.size() - ending.size()), ending);
    EXPECT_EQ(s.terminal().c_lflag & (ICANON | ECHO), s.terminalBefore().c_lflag & (ICANON | ECHO));
}

// An ASCII locale: Polish letters by their base letters, and the code page
// switch warns and waits for a key, as a console without them would.
TEST(TerminalE2E, AsciiLocaleTransliteratesAndWarns) {
    Demo d;
    Session s(d.path(), {{"TERM", "xterm-256color"}, {"LANG", "C"}}, true);
    ASSERT_NE(s.waitFor("Wystapil blad przy zmianie strony kodowej! Zamiast polskich znakow beda "
                        "krzaczki\r\n!\r\n"),
              std::string::npos)
        << s.out();
    s.type("k");
    ASSERT_NE(
        s.waitFor("Witaj w Brzdekomat! Co chcesz zrobic? \r\n    1. Pograc na fortepianie\r\n"
                  "    2. Poszperac w opcjach\r\n    3. Puscic wczesniej ulozona piosenke\r\n"),
        std::string::npos)
        << s.out();
    s.type("0\n");
    EXPECT_EQ(s.finish(), 0);
    for (unsigned char c : s.out())
        EXPECT_LT(c, 128) << "an ASCII terminal gets ASCII only";
}

// A name typed at an ISO-8859-2 terminal reaches the program as code page 852
// and the file system in ISO-8859-2 again.
TEST(TerminalE2E, TypedNameFindsTheSongInTheLocalesEncoding) {
    const char *locale = "pl_PL.ISO-8859-2";
    ASSERT_TRUE(localeExists(locale)) << locale << " is missing: run tools/install-deps";
    Demo d;
    d.write("g\xea\xb6.tsf", "Piosenka 2020 0 "); // gęś.tsf in ISO-8859-2
    Session s(d.path(), {{"LANG", locale}});
    ASSERT_NE(s.waitFor(testing_support::kMainMenuEnd), std::string::npos) << s.out();
    s.type("3\n");
    ASSERT_NE(s.waitFor(testing_support::kSongPrompt), std::string::npos) << s.out();
    s.type("g\xea\xb6\n");
    ASSERT_NE(s.waitFor("Naciśnij dowolny przycisk aby zagrać utwór pt. Piosenka!\n"),
              std::string::npos)
        << s.out();
    s.type("k");
    ASSERT_NE(s.waitFor(testing_support::kSongEnd), std::string::npos) << s.out();
    s.type("k");
    s.type("0\n");
    EXPECT_EQ(s.finish(), 0);
}

// A song file can hold any byte but white space: its title and sound names
// reach the terminal with their control bytes made visible, never acting.
TEST(TerminalE2E, ControlBytesOfASongNeverReachTheTerminal) {
    Demo d;
    d.write("osc.tsf", "Tytu\x1b]0;pwned\x07_x 2020 0 ");
    d.write("cls.tsf", "T 2020 1 x\x1b[2J\x1b]0;y\x07.wav 100 ");
    Session s(d.path(), {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}, true);
    std::size_t at = 0;
    // Each step: what to type once the text is there.
    const std::pair<std::string, std::string> steps[] = {
        {kMainMenuEndOnTerminal, "3\nosc\n"},
        {" x!", "k"},
        {testing_support::kSongEndOnTerminal, "k"},
        {kMainMenuEndOnTerminal, "3\ncls\n"},
        {"Nieznaleziono", "k"},
        {kMainMenuEndOnTerminal, "0\n"},
    };
    for (const auto &[text, typed] : steps) {
        at = s.waitFor(text, at);
        ASSERT_NE(at, std::string::npos) << text << "\n" << s.out();
        s.type(typed);
        ++at;
    }
    EXPECT_EQ(s.finish(), 0);
    const std::string &out = s.out();
    EXPECT_NE(out.find("pt. Tytu^[]0;pwned^G x!"), std::string::npos) << out;
    EXPECT_NE(out.find("Utw\xc3\xb3r: Tytu^[]0;pwned^G x, Rok"), std::string::npos) << out;
    EXPECT_NE(out.find("d\xc5\xbawi\xc4\x99ku x^[[2J^[]0;y^G.wav!"), std::string::npos) << out;
    for (const char *raw : {"\x1b]0;", "\x07", "x\x1b"})
        EXPECT_EQ(out.find(raw), std::string::npos) << testing::PrintToString(std::string(raw));
}

// The loaders write on the alternate screen; the fatal end of start-up
// leaves it first, so its message stays on the user's own screen.
TEST(TerminalE2E, FatalStartUpMessageStaysOnTheUsersScreen) {
    const platform::TerminalCaps xterm = platform::loadTerminalCaps("xterm-256color", true);
    TempDir d; // no Keys.tdf
    Session s(d.path(), {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}, true);
    EXPECT_EQ(s.finish(), 1);
    const std::string &out = s.out();
    std::size_t loading = out.find("Otwieranie pliku Keys.tdf...");
    std::size_t message = out.find("Nastapi\xc5\x82 b\xc5\x82\xc4\x85"
                                   "d przy otwieraniu Keys.tdf!\r\n");
    ASSERT_NE(message, std::string::npos) << out;
    EXPECT_LT(out.find(xterm.enterAlt), loading);
    EXPECT_LT(out.rfind(xterm.leaveAlt), message);
    EXPECT_NE(out.find("brzdekomat --demo\r\n", message), std::string::npos);
    EXPECT_EQ(out.find(xterm.clear), std::string::npos);
    EXPECT_EQ(s.terminal().c_lflag & (ICANON | ECHO), s.terminalBefore().c_lflag & (ICANON | ECHO));
}

namespace {

// After the user's screen is back, the terminal's own colours: the reset
// follows the last leaving of the alternate screen, and no colour after it.
void expectOwnColoursAtTheEnd(const std::string &out, const platform::TerminalCaps &caps) {
    std::size_t left = out.rfind(caps.leaveAlt);
    ASSERT_NE(left, std::string::npos) << out;
    EXPECT_EQ(out.compare(left + caps.leaveAlt.size(), caps.resetAttrs.size(), caps.resetAttrs), 0);
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(out.find(caps.fg[c], left), std::string::npos) << "letter colour " << c;
        EXPECT_EQ(out.find(caps.bg[c], left), std::string::npos) << "background " << c;
    }
}

} // namespace

// Every end: the mode as it was, the user's screen back in its own colours,
// and the status the end calls for (a crash still dies by its signal).
TEST(TerminalE2E, EveryEndGivesTheTerminalBackInItsOwnColours) {
    const platform::TerminalCaps xterm = platform::loadTerminalCaps("xterm-256color", true);
    struct Case {
        const char *what;
        const char *typed; // or null: the signal is sent
        int sig;
        int status;
    } cases[] = {
        {"choice 0", "0\n", 0, 0},
        {"end of input", "\x04", 0, 0},
        {"Ctrl-C", "\x03", 0, 128 + SIGINT},
        {"SIGTERM", nullptr, SIGTERM, 128 + SIGTERM},
        {"SIGHUP", nullptr, SIGHUP, 128 + SIGHUP},
        {"SIGSEGV", nullptr, SIGSEGV, 128 + SIGSEGV},
        {"SIGABRT", nullptr, SIGABRT, 128 + SIGABRT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Demo d;
        Session s(d.path(), {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}, true);
        ASSERT_NE(s.waitFor(kMainMenuEndOnTerminal), std::string::npos) << s.out();
        if (c.typed)
            s.type(c.typed);
        else
            s.signal(c.sig);
        EXPECT_EQ(s.finish(), c.status);
        expectOwnColoursAtTheEnd(s.out(), xterm);
        EXPECT_EQ(s.terminal().c_lflag, s.terminalBefore().c_lflag);
        EXPECT_EQ(s.terminal().c_iflag, s.terminalBefore().c_iflag);
    }
}

TEST(TerminalE2E, PaddingIsNeverSentAsText) {
    std::string out = runToExit({{"TERM", "vt100"}, {"LANG", "C.UTF-8"}}, kMainMenuEndOnTerminal);
    EXPECT_EQ(out.find("$<"), std::string::npos) << out;
    EXPECT_NE(out.find(platform::loadTerminalCaps("vt100", true).clear), std::string::npos);
}

// GNU screen clears without the background colour: the program paints it.
TEST(TerminalE2E, BackgroundIsPaintedWhereClearingDoesNotFillIt) {
    const platform::TerminalCaps screen = platform::loadTerminalCaps("screen", true);
    ASSERT_FALSE(screen.backColourErase);
    ASSERT_FALSE(screen.home.empty());
    Demo d;
    Session s(d.path(), {{"TERM", "screen"}, {"LANG", "C.UTF-8"}}, true);
    s.resize(24, 80);
    ASSERT_NE(s.waitFor(kMainMenuEndOnTerminal), std::string::npos) << s.out();
    s.type("0\n");
    EXPECT_EQ(s.finish(), 0);
    const std::string blueBackground = platform::attributeSequence(screen, 1 * 16 + 14);
    EXPECT_NE(s.out().find(blueBackground + screen.clear + std::string(std::size_t{24} * 80, ' ') +
                           screen.home),
              std::string::npos);
}

// A resize or a resume draws the current screen again at once, and the
// next key or line does what it would have done.
TEST(TerminalE2E, ResizeAndResumeDrawTheScreenAgain) {
    Demo d;
    Session s(d.path(), {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}, true);
    std::size_t menu = s.waitFor(kMainMenuEndOnTerminal);
    ASSERT_NE(menu, std::string::npos) << s.out();
    s.resize(30, 100);
    std::size_t again = s.waitFor(kMainMenuEndOnTerminal, menu + 1);
    ASSERT_NE(again, std::string::npos) << "the menu is drawn again";
    s.type("1\n");
    ASSERT_NE(s.waitFor("Naci\xc5\x9bnij dowolny klawisz", again), std::string::npos) << s.out();
    s.type("k"); // past the missing sound
    std::size_t piano = s.waitFor(testing_support::kOneLevelShownOnTerminal, again);
    ASSERT_NE(piano, std::string::npos) << s.out();
    for (int sig : {SIGWINCH, SIGCONT}) {
        s.signal(sig);
        std::size_t redrawn = s.waitFor(testing_support::kOneLevelShownOnTerminal, piano + 1);
        ASSERT_NE(redrawn, std::string::npos) << "signal " << sig;
        piano = redrawn;
    }
    s.type("\x1b");
    ASSERT_NE(s.waitFor(kMainMenuEndOnTerminal, piano), std::string::npos) << "Esc still leaves";
    s.type("0\n");
    EXPECT_EQ(s.finish(), 0);
}

// Leading its own session (as over ssh -t), the program is not stopped by
// Ctrl-Z: it goes on as it was, keys without Enter.
TEST(TerminalE2E, CtrlZThatDoesNotStopLeavesTheProgramAsItWas) {
    Demo d;
    Session s(d.path(), {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}, true);
    ASSERT_NE(s.waitFor(kMainMenuEndOnTerminal), std::string::npos) << s.out();
    s.type("1\n");
    ASSERT_NE(s.waitFor("Naci\xc5\x9bnij dowolny klawisz"), std::string::npos) << s.out();
    s.type("k");
    std::size_t piano = s.waitFor(testing_support::kOneLevelShownOnTerminal);
    ASSERT_NE(piano, std::string::npos) << s.out();
    s.type("\x1a");
    ASSERT_NE(s.waitFor(testing_support::kOneLevelShownOnTerminal, piano + 1), std::string::npos)
        << "drawn again";
    s.type("\x1b");
    ASSERT_NE(s.waitFor(kMainMenuEndOnTerminal, piano), std::string::npos)
        << "Esc without Enter: still raw";
    s.type("0\n");
    EXPECT_EQ(s.finish(), 0);
}

namespace {

// The terminal's own colours and a cleared screen, as the end writes them.
std::string wipeOf(const platform::TerminalCaps &caps) {
    return caps.resetAttrs + caps.defaultColours + caps.clear;
}

} // namespace

// The shutdown lines stand on a clean screen in the terminal's own colours:
// the program's screen is wiped before it is left, where the terminal has no
// alternate screen (linux), honours it (xterm) or may ignore it (GNU screen).
TEST(TerminalE2E, ShutdownLinesStandOnAClearScreenInTheTerminalsColours) {
    for (const char *term : {"linux", "xterm-256color", "screen"}) {
        SCOPED_TRACE(term);
        const platform::TerminalCaps caps = platform::loadTerminalCaps(term, true);
        ASSERT_FALSE(caps.defaultColours.empty());
        std::string out = runToExit({{"TERM", term}, {"LANG", "C.UTF-8"}}, kMainMenuEndOnTerminal);
        const std::string ending = wipeOf(caps) + caps.leaveAlt + caps.resetAttrs;
        std::size_t shutdown = out.find("Zmienienie strony kodowej! \r\n");
        ASSERT_NE(shutdown, std::string::npos) << out;
        ASSERT_GE(shutdown, ending.size());
        EXPECT_EQ(out.substr(shutdown - ending.size(), ending.size()), ending);
        // The menu was in the program's colours, yellow on blue, until then.
        std::size_t colours = out.rfind(platform::attributeSequence(caps, 1 * 16 + 14), shutdown);
        EXPECT_NE(colours, std::string::npos);
        EXPECT_EQ(out.find(caps.clear, shutdown), std::string::npos) << "the lines stay";
        for (int c = 0; c < 16; ++c) {
            EXPECT_EQ(out.find(caps.fg[c], shutdown), std::string::npos) << "letter colour " << c;
            EXPECT_EQ(out.find(caps.bg[c], shutdown), std::string::npos) << "background " << c;
        }
    }
}

// Without an alternate screen every end wipes the program's screen too, and
// the user's screen is left in its own colours.
TEST(TerminalE2E, WithoutAnAlternateScreenEveryEndLeavesAClearScreen) {
    const platform::TerminalCaps console = platform::loadTerminalCaps("linux", true);
    ASSERT_TRUE(console.enterAlt.empty());
    struct Case {
        const char *what;
        const char *typed; // or null: SIGTERM is sent
        bool shutdownLines;
    } cases[] = {
        {"choice 0", "0\n", true},
        {"end of input", "\x04", true},
        {"Ctrl-C", "\x03", false},
        {"SIGTERM", nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Demo d;
        Session s(d.path(), {{"TERM", "linux"}, {"LANG", "C.UTF-8"}}, true);
        ASSERT_NE(s.waitFor(kMainMenuEndOnTerminal), std::string::npos) << s.out();
        if (c.typed)
            s.type(c.typed);
        else
            s.terminate();
        s.finish();
        const std::string &out = s.out();
        std::size_t wiped = out.rfind(wipeOf(console));
        ASSERT_NE(wiped, std::string::npos) << out;
        EXPECT_EQ(out.find(wipeOf(console)), wiped) << "once";
        EXPECT_EQ(out.find("Zmienienie strony kodowej! \r\n", wiped) != std::string::npos,
                  c.shutdownLines);
        EXPECT_EQ(out.substr(out.size() - console.resetAttrs.size()), console.resetAttrs);
        for (int n = 0; n < 16; ++n)
            EXPECT_EQ(out.find(console.bg[n], wiped), std::string::npos) << "background " << n;
    }
}

// Ctrl-Z leaves the program's screen as it is where nothing draws it again
// after fg (no alternate screen); the alternate screen is wiped and left,
// and drawn again on the way back.
TEST(TerminalE2E, AStopWipesOnlyAScreenThatIsDrawnAgain) {
    struct Case {
        const char *term;
        int wipes; // the stop's and the end's
    } cases[] = {{"linux", 1}, {"xterm-256color", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.term);
        const platform::TerminalCaps caps = platform::loadTerminalCaps(c.term, true);
        Demo d;
        Session s(d.path(), {{"TERM", c.term}, {"LANG", "C.UTF-8"}}, true);
        std::size_t menu = s.waitFor(kMainMenuEndOnTerminal);
        ASSERT_NE(menu, std::string::npos) << s.out();
        s.type("\x1a");
        // What the stop writes last: the colours reset on the user's screen,
        // then, with an alternate screen, that screen entered again.
        ASSERT_NE(s.waitFor(caps.resetAttrs + caps.enterAlt, menu), std::string::npos) << s.out();
        s.type("0\n");
        EXPECT_EQ(s.finish(), 0);
        std::size_t wipes = 0;
        for (std::size_t at = 0; (at = s.out().find(wipeOf(caps), at)) != std::string::npos; ++at)
            ++wipes;
        EXPECT_EQ(wipes, static_cast<std::size_t>(c.wipes));
    }
}
