// Saves under way when a signal ends the program: every temporary file goes,
// the terminal is given back, and the signal's own end follows.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "support/harness.h"
#include "sys/clock.h"
#include "sys/files.h"
#include "term/terminal.h"

namespace fs = std::filesystem;
using testing_support::ScreenTest;

class Guards : public ScreenTest {};

// A child saves through a TempFile and is ended by SIGTERM before the
// rename: with no handler of its own, and with one the save must chain to.
// The child is a fresh program: this process may have saved already.
TEST_F(Guards, SigtermDuringASaveLeavesNoTemporaryFile) {
    for (bool ownHandler : {false, true}) {
        SCOPED_TRACE(ownHandler ? "own handler" : "default action");
        fs::remove_all("d");
        fs::create_directory("d");
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execl(SAVE_CHILD_BIN, SAVE_CHILD_BIN, "d", ownHandler ? "own" : "default", nullptr);
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (ownHandler) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
            EXPECT_TRUE(fs::exists("d/handled")) << "the former handler ran";
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        }
        std::vector<std::string> left;
        for (const auto &e : fs::directory_iterator("d"))
            if (e.path().filename() != "handled")
                left.push_back(e.path().filename());
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

namespace {

// Entries of dir other than the ones named.
std::vector<std::string> leftIn(const std::string &dir, std::vector<std::string> keep = {}) {
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename();
        if (std::find(keep.begin(), keep.end(), n) == keep.end())
            left.push_back(n);
    }
    return left;
}

} // namespace

// The program on a terminal, with two saves under way, ended by a signal:
// every temporary file goes, the terminal is given back, and the signal's
// own end follows (for SIGTERM the shell's status 143), once.
TEST_F(Guards, AnEndingSignalRemovesEveryTemporaryFileAndGivesTheTerminalBack) {
    for (int sig : {SIGTERM, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        fs::remove_all("d");
        fs::create_directory("d");
        int master = -1;
        pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none); // SIGQUIT dumps no core here
            ::setenv("TERM", "xterm", 1);
            platform::setClock(nullptr); // the terminal's waits run on real time
            platform::initConsole();
            std::cout << "on the screen" << std::flush;
            platform::TempFile a, b;
            if (a.create("d/one.tsf") != 0 || b.create("d/two.tsf") != 0)
                ::_exit(1);
            if (leftIn("d").size() != 2)
                ::_exit(2);
            ::raise(sig);
            ::_exit(3);
        }
        std::string screen;
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            screen.append(buf, static_cast<std::size_t>(n));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        termios after{};
        ASSERT_EQ(::tcgetattr(master, &after), 0);
        ::close(master);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(leftIn("d"), std::vector<std::string>{}) << "both temporary files removed";
        EXPECT_TRUE((after.c_lflag & ICANON) && (after.c_lflag & ECHO)) << "line mode is back";
        const std::string leave = "\x1b[?1049l";
        ASSERT_NE(screen.find("on the screen"), std::string::npos) << screen;
        EXPECT_NE(screen.find(leave, screen.find("on the screen")), std::string::npos)
            << "the alternate screen is left";
        EXPECT_EQ(screen.find(leave), screen.rfind(leave)) << "restored once";
    }
}
