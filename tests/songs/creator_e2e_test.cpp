// The melody creator through the real program: a recording kept through
// Ctrl-D, the end of input and a terminal that goes away.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <pty.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/answer.h"
#include "support/e2e.h"
#include "support/process.h"
#include "support/screens.h"
#include "support/wav.h"

using testing_support::answer;
using testing_support::kMainMenuEnd;
using testing_support::kOneLevelShown;
using testing_support::kSaveNamePrompt;
using testing_support::Session;
using testing_support::TempDir;

namespace {

// A key map of one sound that plays, on one level.
struct Piano : TempDir {
    Piano() {
        testing_support::Wav w;
        w.rate = 44100;
        w.samples = testing_support::tone(440, 100);
        testing_support::writeWav((path() / "c.wav").string(), w);
        write("Keys.tdf", testing_support::kOneKey);
        write("Levels.tdf", testing_support::kOneLevel);
        write("Confing.tdf", testing_support::kConfingDefault);
    }
    int songs() const {
        int n = 0;
        for (const auto &e : std::filesystem::directory_iterator(path()))
            n += e.path().extension() == ".tsf";
        return n;
    }
    // The name of a song file there, or empty.
    std::string kept() const {
        for (const auto &e : std::filesystem::directory_iterator(path()))
            if (e.path().extension() == ".tsf")
                return e.path().filename().string();
        return {};
    }
};

// The program in d with standard input from fd, no terminal of its own.
testing_support::ChildOptions childIn(const Piano &d, int fd) {
    testing_support::ChildOptions o;
    o.argv = {BRZDEKOMAT_BIN};
    o.env = {{"PATH", "/usr/bin:/bin"},
             {"HOME", d.path().string()},
             {"LANG", "C"},
             {"ALSOFT_DRIVERS", "null"}};
    o.dir = d.path().string();
    o.stdinFd = fd;
    return o;
}

// From the main menu to the name prompt, one note recorded; where it ends.
std::size_t recordOneNote(Session &s) {
    std::size_t at = answer(s, kMainMenuEnd, "4\n", 0);
    at = answer(s, "wyjść z kreatora\n", "k", at);
    at = answer(s, "aby zacząć nagrywać...\n", "k", at);
    at = answer(s, kOneLevelShown, "a", at);
    at = answer(s, "zagranych: 1/100000.", "", at);
    at = answer(s, kOneLevelShown, "\x1b", at);
    return answer(s, kSaveNamePrompt, "", at);
}

} // namespace

TEST(SavesE2E, CtrlDAtTheNamePromptAsksBeforeTheTakeIsThrownAway) {
    const std::string kAskThrow = "\n" + testing_support::kAskThrowAway;
    {
        Piano d;
        Session s(d.path());
        std::size_t at = recordOneNote(s);
        s.type("\x04");
        at = answer(s, kAskThrow, "n", at);
        at = answer(s, kSaveNamePrompt, "moja.tsf\n", at);
        at = answer(s, testing_support::kSaveTitlePrompt, "Tytul\n", at);
        at = answer(s, testing_support::kSaveYearPrompt, "2026\n", at);
        at = answer(s,
                    testing_support::kSaved + testing_support::kSavedPath +
                        (d.path() / "moja.tsf").string() + "\n",
                    "k", at);
        answer(s, kMainMenuEnd, "0\n", at);
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(d.songs(), 1);
        EXPECT_TRUE(std::regex_match(d.read("moja.tsf"), std::regex(R"(Tytul 2026 1 c\.wav \d+ )")))
            << d.read("moja.tsf");
    }
    Piano d;
    Session s(d.path());
    std::size_t at = recordOneNote(s);
    s.type("\x04");
    at = answer(s, kAskThrow, "t", at);
    // The menu reads on after the Ctrl-D it was given.
    at = answer(s, kMainMenuEnd, "7\n", at);
    at = answer(s, testing_support::kWrongChoice, "k", at);
    answer(s, kMainMenuEnd, "0\n", at);
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(d.songs(), 0) << "thrown away, as the user said";
}

// Standard input a pipe that ends after a recording: the take is kept, and
// the way out says where.
TEST(SavesE2E, AnInputThatEndsAfterARecordingKeepsTheTake) {
    Piano d;
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    // The choice, the welcome key (the choice's line end), the ready key,
    // then two notes with a key between them.
    const std::string typed = "4\nkaka";
    ASSERT_EQ(::write(in[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ::close(in[1]);
    testing_support::Ran r = testing_support::runChild(childIn(d, in[0]), 30000);
    ::close(in[0]);
    EXPECT_EQ(r.status, 0);
    const std::string kept = d.kept();
    ASSERT_EQ(kept.rfind("nagranie-", 0), 0u) << r.out;
    EXPECT_TRUE(
        std::regex_match(d.read(kept), std::regex(R"(Nagranie \d{4} 2 c\.wav \d+ c\.wav \d+ )")))
        << d.read(kept);
    const std::string said = testing_support::kShutdownEnd + testing_support::kTakeKept +
                             (d.path() / kept).string() + "\n";
    ASSERT_GE(r.out.size(), said.size());
    EXPECT_EQ(r.out.substr(r.out.size() - said.size()), said);
}

// The terminal goes away at the name prompt. Here it is no controlling
// terminal of the program, so no SIGHUP ends it first: the read fails, and
// that end is one for good. A hang-up sent as well waits until the take is
// kept, then ends the program as a hang-up does.
TEST(SavesE2E, ATerminalThatGoesAwayAtTheNamePromptKeepsTheTake) {
    for (bool hangup : {false, true}) {
        SCOPED_TRACE(hangup ? "with SIGHUP" : "read fails");
        Piano d;
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ::fcntl(master, F_SETFD, FD_CLOEXEC); // the program must not hold the terminal up
        testing_support::Child c(childIn(d, slave));
        ::close(slave);
        std::size_t at = 0;
        // Waits for text after at, then types.
        auto step = [&](const std::string &text, const std::string &typed) {
            for (int i = 0; i < 200 && c.out().find(text, at) == std::string::npos; ++i)
                c.pump(25);
            std::size_t found = c.out().find(text, at);
            ASSERT_NE(found, std::string::npos) << "waiting for " << text << "\n" << c.out();
            at = found + text.size();
            ASSERT_EQ(::write(master, typed.data(), typed.size()),
                      static_cast<ssize_t>(typed.size()));
        };
        step(kMainMenuEnd, "4\n");
        step("wyjść z kreatora\n", "k");
        step("aby zacząć nagrywać...\n", "k");
        step(kOneLevelShown, "a");
        step("zagranych: 1/100000.", "");
        step(kOneLevelShown, "\x1b");
        step(kSaveNamePrompt, "");
        if (hangup) {
            c.signal(SIGHUP);
            c.pump(200); // the program is still there, holding the take
            EXPECT_FALSE(c.exited()) << c.out();
        }
        ::close(master);
        EXPECT_EQ(c.finish(30000), hangup ? 128 + SIGHUP : 0);
        const std::string kept = d.kept();
        ASSERT_EQ(kept.rfind("nagranie-", 0), 0u) << c.out();
        if (!hangup) {
            EXPECT_NE(c.out().find(testing_support::kShutdownEnd + testing_support::kTakeKept +
                                   (d.path() / kept).string() + "\n"),
                      std::string::npos);
        }
    }
}
