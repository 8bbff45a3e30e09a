// The real program on a pseudo-terminal: start-up, the main menu and the end.
#include <gtest/gtest.h>
#include <string>

#include "support/e2e.h"
#include "support/harness.h"
#include "support/screens.h"

using testing_support::kOpenFailed;
using testing_support::kWrongChoice;
using testing_support::Session;
using testing_support::TempDir;

namespace {

// The exact text of the main menu, with its four numbered choices; kMainMenuEnd closes it.
const std::string kMenu = "Witaj w Brzdekomat! Co chcesz zrobić? \n"
                          "    1. Pograć na fortepianie\n"
                          "    2. Poszperać w opcjach\n"
                          "    3. Puścić wcześniej ułożoną piosenkę\n"
                          "    4. Wejść do kreatora muzyki.\n" +
                          testing_support::kMainMenuEnd;

// The exact lines the program prints on a normal exit, ending with kShutdownEnd.
const std::string kShutdown =
    "Zmienienie strony kodowej! \n"
    "Przygotowanie do wylaczenia programu!!!\n"
    "Trwa usuwanie skladnikow tymczasowych programu! :  mapy klawiszy\n"
    "Trwa usuwanie skladnikow tymczasowych programu! :  nazw poziomow\n"
    "Trwa usuwanie skladnikow tymczasowych programu! :  opisow poziomow\n"
    "Trwa usuwanie skladnikow tymczasowych programu! :  konfiguracji programu\n"
    "Trwa usuwanie skladnikow tymczasowych programu! :  mapy dzwiekow\n" +
    testing_support::kShutdownEnd;

// A full menu screen is the banner followed by the menu text, as it appears each time the menu is
// redrawn.
std::string menuScreen() {
    return testing_support::banner() + kMenu;
}

// A working directory with a small key map and no levels or settings files
// unless a test adds them.
struct Demo : TempDir {
    // Keys.tdf must exist or start-up ends with status 1. Log.txt is seeded so the test can see
    // whether the program replaces it.
    Demo() {
        write("Keys.tdf", testing_support::kOneKey);
        write("Log.txt", "old log\n");
    }
};

// True when the local flags, the input flags and VMIN are as they were before the program started;
// other terminal settings are not compared.
bool restored(const Session &s) {
    termios now = s.terminal(), before = s.terminalBefore();
    return now.c_lflag == before.c_lflag && now.c_iflag == before.c_iflag &&
           now.c_cc[VMIN] == before.c_cc[VMIN];
}

} // namespace

// Start, show the menu and exit on 0 with status 0, checking the whole output byte for byte: the
// settings file fails to open, the key map's lines follow, the levels file fails to open, then the
// menu and the shutdown lines.
TEST(StartupE2E, StartsShowsTheMenuAndEndsOnZero) {
    Demo d;
    Session s(d.path());
    ASSERT_NE(s.waitFor(kMenu), std::string::npos) << s.out();
    s.type("0\n");
    EXPECT_EQ(s.finish(), 0);
    const std::string keys = testing_support::keyMapLines({"c.wav"});
    // Both files are optional: absent, each says only that.
    EXPECT_EQ(s.out(), testing_support::kOpeningConfing + kOpenFailed + keys +
                           testing_support::kOpeningLevels + kOpenFailed + menuScreen() +
                           kShutdown);
    EXPECT_EQ(s.err(), "");
    // Log.txt held "old log" before the run and ends with only its header line, so start-up
    // replaces the log rather than appending to it.
    EXPECT_EQ(d.read("Log.txt"), "               LOG Z BRZDEKOMAT\n");
    EXPECT_FALSE(std::filesystem::exists(d.path() / "Confing.tdf")) << "nothing saved at start";
    EXPECT_TRUE(restored(s));
}

TEST(StartupE2E, WrongChoiceWaitsForAKeyThenTheMenuComesBack) {
    Demo d;
    Session s(d.path());
    // Later searches start after the first menu, so a later waitFor(kMenu, from) finds only a menu
    // drawn again.
    std::size_t from = s.waitFor(kMenu) + kMenu.size();
    s.type("7\n");
    ASSERT_NE(s.waitFor(kWrongChoice, from), std::string::npos);
    s.type("k");
    ASSERT_NE(s.waitFor(kMenu, from), std::string::npos);
    s.type("0x\n"); // only the first character counts
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.out().substr(from), kWrongChoice + menuScreen() + kShutdown);
    EXPECT_TRUE(restored(s));
}

TEST(StartupE2E, WordsTypedAheadAnswerTheNextMenu) {
    Demo d;
    d.write("Levels.tdf", "1 Pianino Opis");
    Session s(d.path());
    std::size_t from = s.waitFor(kMenu) + kMenu.size();
    // The 5 is a wrong choice. The 1 after it stays in the input and answers the menu that comes
    // back.
    s.type("5 1\n");
    ASSERT_NE(s.waitFor(kWrongChoice, from), std::string::npos);
    s.type("k");
    // The pending 1 opens piano mode without waiting for a line; it names the
    // sound file that is missing and waits for a key.
    ASSERT_NE(s.waitFor("Nieznaleziono dźwięku c.wav\nPowód: nie ma takiego pliku", from),
              std::string::npos)
        << s.out();
    s.type("k");
    ASSERT_NE(s.waitFor("Opis poziomu: Opis\n", from), std::string::npos) << s.out();
    s.type("\x1b");
    // The search starts at the level description, so the menu found is the one shown after Esc,
    // not an earlier one.
    std::size_t back = s.waitFor(kMenu, s.out().find("Opis poziomu: Opis\n", from));
    ASSERT_NE(back, std::string::npos) << s.out();
    s.type("0\n");
    EXPECT_EQ(s.finish(), 0);
}

TEST(StartupE2E, FortyStartsTheMelodyCreator) {
    Demo d;
    Session s(d.path());
    std::size_t first = s.waitFor(kMenu);
    ASSERT_NE(first, std::string::npos);
    // The first character, 4, opens the creator. After Esc the menu comes back, and the test then
    // has to type 0 to end.
    s.type("40\n");
    ASSERT_NE(s.waitFor("Witaj w kreatorze", first), std::string::npos) << s.out();
    s.type("\x1b");
    // Searching past the first menu finds only the menu shown on the way back from the creator.
    ASSERT_NE(s.waitFor(kMenu, first + kMenu.size()), std::string::npos);
    s.type("0\n");
    EXPECT_EQ(s.finish(), 0);
}

// A failure, said as such, with the way to the demo.
TEST(StartupE2E, MissingKeyMapEndsStartUpWithStatusOne) {
    // A plain TempDir has no Keys.tdf, so start-up stops after the key map error, never shows the
    // menu and exits with 1.
    TempDir d;
    Session s(d.path());
    EXPECT_EQ(s.finish(), 1);
    EXPECT_EQ(s.out(), testing_support::kOpeningConfing + kOpenFailed +
                           "Otwieranie pliku Keys.tdf...\n"
                           "Nastapił błąd przy otwieraniu Keys.tdf!\n" +
                           testing_support::kNoSuchFileReason +
                           "\nAby zagrać na dołączonym przykładzie, uruchom: brzdekomat --demo\n");
    EXPECT_TRUE(restored(s));
}

TEST(StartupE2E, EndOfInputAtTheMenuEndsNormally) {
    Demo d;
    Session s(d.path());
    std::size_t first = s.waitFor(kMenu);
    ASSERT_NE(first, std::string::npos);
    // In canonical mode, 0x04 on an empty line makes the read return zero bytes, which the program
    // takes as end of input.
    s.type("\x04"); // Ctrl-D on an empty line: end of input
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.out().substr(first + kMenu.size()), kShutdown);
    EXPECT_TRUE(restored(s));
}

// Two runs: one types the Ctrl-C byte, and the null entry sends SIGTERM through terminate().
TEST(StartupE2E, SignalsGiveTheTerminalBack) {
    for (const char *key :
         {static_cast<const char *>("\x03"), static_cast<const char *>(nullptr)}) {
        Demo d;
        Session s(d.path());
        ASSERT_NE(s.waitFor(kMenu), std::string::npos);
        if (key)
            s.type(key); // Ctrl-C in raw mode still raises SIGINT
        else
            s.terminate();
        // Only a nonzero status is required. finish gives 128 plus the signal number when the
        // process died of the signal.
        EXPECT_NE(s.finish(), 0);
        EXPECT_TRUE(restored(s)) << (key ? "SIGINT" : "SIGTERM");
    }
}
