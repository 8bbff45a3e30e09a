// The real program's command line: --help, --version, wrong arguments and
// --demo, each in a working directory and a home of its own.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/screens.h"
#include "term/terminfo.h"

namespace fs = std::filesystem;
using testing_support::Session;
using testing_support::slurp;
using testing_support::TempDir;

namespace {

// std::filesystem::is_empty throws for a missing path, so it is only given the TempDir paths,
// which exist.
bool isEmptyDir(const fs::path &p) {
    return fs::is_empty(p);
}

// Only the local and input flag sets are compared, where echo and canonical mode live; a run that
// leaves the terminal raw would fail here.
bool sameTerminal(const Session &s) {
    termios now = s.terminal(), before = s.terminalBefore();
    return now.c_lflag == before.c_lflag && now.c_iflag == before.c_iflag;
}

// A working directory and a home, both empty.
struct Place {
    // A fresh pair of empty temporary directories for each Place, so no case sees another's files.
    TempDir cwd, home;
    // Only HOME and LANG are given; LANG defaults to C.UTF-8, and the C locale is passed by the
    // help test.
    std::map<std::string, std::string> env(const char *lang = "C.UTF-8") const {
        return {{"HOME", home.path().string()}, {"LANG", lang}};
    }
    // The copy's place when XDG_DATA_HOME is not given, as the CliDemo path cases also expect.
    fs::path demo() const { return home.path() / ".local/share/brzdekomat/demo"; }
};

// The first sound of the build's demo key map (FLAC; WAV in a build tree
// older than that, whose Keys.tdf the build keeps).
std::string firstDemoSound() {
    // Keys.tdf starts with a count and then the first sound's path, so reading those two gives
    // that path. A failed read leaves file empty, which the demo test rejects.
    std::istringstream keys(slurp(fs::path(DEMO_BUILD_DIR) / "Keys.tdf"));
    int count = 0;
    std::string file;
    keys >> count >> file;
    return file;
}

} // namespace

// The UTF-8 case expects the usage line with multibyte letters, and the C case the same line in
// ASCII.
TEST(CliE2E, HelpIsPolishInTheLocaleCharsetAndTouchesNothing) {
    struct {
        const char *lang;
        std::string usage;
    } cases[] = {
        {"C.UTF-8", "U\xC5\xBC"
                    "ycie: brzdekomat [--demo | --help | --version]\n"},
        {"C", "Uzycie: brzdekomat [--demo | --help | --version]\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lang);
        Place p;
        Session s(p.cwd.path(), p.env(c.lang), false, {"--help"});
        EXPECT_EQ(s.finish(), 0);
        // rfind with position 0 makes this a prefix test: the usage line must come first.
        EXPECT_EQ(s.out().rfind(c.usage, 0), 0u) << s.out();
        for (const char *word :
             {"Keys.tdf", "Levels.tdf", "Confing.tdf", "--demo", "--version", "man brzdekomat"})
            EXPECT_NE(s.out().find(word), std::string::npos) << word;
        // Only under the C locale must every byte of the help be below 0x80.
        if (std::string(c.lang) == "C") {
            for (unsigned char ch : s.out())
                ASSERT_LT(ch, 0x80) << "not ASCII: " << s.out();
        }
        EXPECT_EQ(s.err(), "");
        // Help must create nothing, not even a log, in the working directory or in the home.
        EXPECT_TRUE(isEmptyDir(p.cwd.path()));
        EXPECT_TRUE(isEmptyDir(p.home.path()));
        EXPECT_TRUE(sameTerminal(s));
        // The short form must give byte-identical output.
        Session shortForm(p.cwd.path(), p.env(c.lang), false, {"-h"});
        EXPECT_EQ(shortForm.finish(), 0);
        EXPECT_EQ(shortForm.out(), s.out()) << "-h is --help";
    }
}

TEST(CliE2E, VersionNamesTheProgramAndTheBuild) {
    Place p;
    Session s(p.cwd.path(), p.env(), false, {"--version"});
    EXPECT_EQ(s.finish(), 0);
    // PROJECT_VERSION comes from the build, so the line matches whatever version the build sets.
    EXPECT_EQ(s.out().rfind(std::string("brzdekomat ") + PROJECT_VERSION, 0), 0u) << s.out();
    EXPECT_EQ(s.err(), "");
    EXPECT_TRUE(isEmptyDir(p.cwd.path()));
    EXPECT_TRUE(isEmptyDir(p.home.path()));
}

// The empty string, an argument holding a newline, and a valid option followed by another argument
// all count as wrong.
TEST(CliE2E, AnyOtherArgumentIsOneLineNamingHelpAndStatusTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"-x"}, {"--helpx"}, {""}, {"Keys.tdf"}, {"--demo", "--help"}, {"two\nlines"},
    };
    for (const auto &args : cases) {
        SCOPED_TRACE(args[0]);
        Place p;
        // A key map in the working directory would let a normal start go ahead; no Log.txt
        // afterwards shows the program never started.
        p.cwd.write("Keys.tdf", "0\n");
        Session s(p.cwd.path(), p.env(), false, args);
        EXPECT_EQ(s.finish(), 2);
        EXPECT_EQ(s.out(), "");
        ASSERT_FALSE(s.err().empty());
        // The first newline must be the last byte: exactly one line, even when the argument itself
        // has a newline. The assert above keeps size() - 1 from wrapping.
        EXPECT_EQ(s.err().find('\n'), s.err().size() - 1) << s.err();
        EXPECT_NE(s.err().find("brzdekomat --help"), std::string::npos) << s.err();
        EXPECT_FALSE(fs::exists(p.cwd.path() / "Log.txt"));
        EXPECT_TRUE(isEmptyDir(p.home.path()));
        EXPECT_TRUE(sameTerminal(s));
    }
}

TEST(CliE2E, DemoCopiesTheDemoIntoTheHomeAndStartsThere) {
    Place p;
    // Read from the build's demo, so the expectation follows whichever sound format the build
    // ships.
    const std::string sound = firstDemoSound();
    ASSERT_FALSE(sound.empty());
    {
        Session s(p.cwd.path(), p.env(), false, {"--demo"});
        ASSERT_NE(s.waitFor(testing_support::kMainMenuEnd), std::string::npos)
            << s.out() << s.err();
        // "0" leaves the main menu so the run ends with status 0.
        s.type("0\n");
        EXPECT_EQ(s.finish(), 0);
        // The demo's loading lines: its key map and levels were found.
        EXPECT_NE(s.out().find("Pobrano nazwę pliku: " + sound), std::string::npos);
        EXPECT_EQ(s.out().find("Otwieranie niepowiodło się!"), std::string::npos) << s.out();
    }
    // Byte-for-byte copies of the build's demo files.
    for (const std::string &f :
         {std::string("Keys.tdf"), std::string("Levels.tdf"), std::string("piosenka.tsf"), sound})
        EXPECT_EQ(slurp(p.demo() / f), slurp(fs::path(DEMO_BUILD_DIR) / f)) << f;
    EXPECT_TRUE(fs::exists(p.demo() / "Confing.tdf"));
    // The log lands in the copy, not the working directory, so the program ran there.
    EXPECT_TRUE(fs::exists(p.demo() / "Log.txt")) << "the program ran in the demo";
    EXPECT_TRUE(isEmptyDir(p.cwd.path()));

    // The second time the user's settings and songs stay; a lost sound comes back.
    std::ofstream(p.demo() / "Confing.tdf") << "3 1 14 0 0 0 0 ";
    std::ofstream(p.demo() / "moja.tsf") << "Moja 2024 0 ";
    // The copy must restore the removed sound while keeping the user's settings and song.
    fs::remove(p.demo() / sound);
    {
        Session s(p.cwd.path(), p.env(), false, {"--demo"});
        ASSERT_NE(s.waitFor(testing_support::kMainMenuEnd), std::string::npos)
            << s.out() << s.err();
        s.type("0\n");
        EXPECT_EQ(s.finish(), 0);
    }
    EXPECT_EQ(slurp(p.demo() / "Confing.tdf"), "3 1 14 0 0 0 0 ");
    EXPECT_EQ(slurp(p.demo() / "moja.tsf"), "Moja 2024 0 ");
    EXPECT_EQ(slurp(p.demo() / sound), slurp(fs::path(DEMO_BUILD_DIR) / sound));
}

// With XDG_DATA_HOME set, the copy goes under it and the home stays empty.
TEST(CliE2E, DemoGoesToXdgDataHomeWhenSet) {
    Place p;
    TempDir data;
    auto env = p.env();
    env["XDG_DATA_HOME"] = data.path().string();
    Session s(p.cwd.path(), env, false, {"--demo"});
    ASSERT_NE(s.waitFor(testing_support::kMainMenuEnd), std::string::npos) << s.out() << s.err();
    s.type("0\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_TRUE(fs::exists(data.path() / "brzdekomat/demo/Keys.tdf"));
    EXPECT_TRUE(fs::exists(data.path() / "brzdekomat/demo/Log.txt"));
    EXPECT_TRUE(isEmptyDir(p.home.path()));
}

// A file where a directory must be created makes the copy fail. The run exits with 1, writes
// nothing to stdout, and prints one stderr line naming the path.
TEST(CliE2E, DemoThatCannotBeCopiedSaysWhyAndStartsNothing) {
    Place p;
    p.home.write("blocker", "a file where a directory should be");
    auto env = p.env();
    env["XDG_DATA_HOME"] = (p.home.path() / "blocker").string();
    Session s(p.cwd.path(), env, false, {"--demo"});
    EXPECT_EQ(s.finish(), 1);
    EXPECT_EQ(s.out(), "");
    EXPECT_EQ(s.err().find('\n'), s.err().size() - 1) << s.err();
    EXPECT_NE(s.err().find((p.home.path() / "blocker").string()), std::string::npos) << s.err();
    EXPECT_TRUE(isEmptyDir(p.cwd.path()));
    EXPECT_TRUE(sameTerminal(s));
}

// Where the demo is, said last on the user's own screen (after the shutdown
// lines, or after the message of a start-up that cannot go on), the path on
// a line of its own in the terminal's charset.
TEST(CliE2E, DemoSaysWhereItIsLastOnTheUsersScreen) {
    // The expected reset and leave-alternate-screen sequences come from this terminal description.
    const platform::TerminalCaps xterm = platform::loadTerminalCaps("xterm-256color", true);
    struct Case {
        const char *what;
        const char *keys; // the copy's Keys.tdf, or null: the demo's own
        int status;
        std::string before; // what the lines follow
    } cases[] = {
        {"menu 0", nullptr, 0, testing_support::kShutdownEndOnTerminal},
        {"Keys.tdf without a count", "x\n", 1, "Keys.tdf, wiersz 1, kolumna 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Place p;
        // Łódź, in the terminal's UTF-8.
        const fs::path home = p.home.path() / "\xc5\x81\xc3\xb3"
                                              "d\xc5\xba";
        const fs::path demo = home / ".local/share/brzdekomat/demo";
        if (c.keys) {
            fs::create_directories(demo);
            std::ofstream(demo / "Keys.tdf") << c.keys;
        }
        Session s(p.cwd.path(),
                  {{"HOME", home.string()}, {"LANG", "C.UTF-8"}, {"TERM", "xterm-256color"}}, true,
                  {"--demo"});
        // A first copy of the demo takes its time on a busy machine.
        if (!c.keys) {
            // Only the good case reaches the menu; the broken one ends on its own.
            ASSERT_NE(s.waitFor(testing_support::kMainMenuEndOnTerminal, 0, 60000),
                      std::string::npos)
                << s.out();
            s.type("0\n");
        }
        EXPECT_EQ(s.finish(60000), c.status);
        const std::string &out = s.out();
        // Lines end in "\r\n" on the terminal screen.
        const std::string lines =
            "Demo i zapisane w nim piosenki s\xc4\x85 w katalogu:\r\n" + demo.string() + "\r\n";
        // The last occurrence is used, so the check is about what the screen ends with.
        std::size_t at = out.rfind(lines);
        ASSERT_NE(at, std::string::npos) << out;
        // Only the attribute reset may follow the two lines.
        EXPECT_EQ(out.substr(at + lines.size()), xterm.resetAttrs) << "nothing after them";
        // The alternate screen is left before the lines, so they stay on the user's own screen.
        EXPECT_LT(out.rfind(xterm.leaveAlt), at);
        EXPECT_LT(out.find(c.before), at);
        // The first and last occurrences coincide, so the lines are printed once.
        EXPECT_EQ(out.find("Demo i zapisane"), at) << "said once";
    }
}
