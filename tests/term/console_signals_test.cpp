// The console on a real terminal, in a child that leads its own session on a
// pseudo-terminal (so that a stop cannot stop it, as under ssh -t): a stop or
// a resume that lands in the middle of a change of mode, and text not yet
// written when a signal ends the program.
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <iostream>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "sys/clock.h"
#include "term/console_state.h"
#include "term/terminal.h"

namespace {

struct Outcome {
    std::string screen; // what the terminal got
    int status = 0;
};

// Runs body in a child on a fresh pseudo-terminal, with TERM as given.
Outcome onTerminal(const char *term, void (*body)()) {
    Outcome r;
    int master = -1;
    pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) {
        r.status = -1;
        return r;
    }
    if (child == 0) {
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none); // a crash of the test's own making dumps no core
        ::setenv("TERM", term, 1);
        platform::setClock(nullptr); // the terminal's waits run on real time
        body();
        ::_exit(0);
    }
    char buf[4096];
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
        r.screen.append(buf, static_cast<std::size_t>(n));
    ::waitpid(child, &r.status, 0);
    ::close(master);
    return r;
}

int gSignal = 0;
int gDelivered = 0;

// The signal lands exactly where the terminal has its new mode and the
// program has not recorded it yet.
void deliverInTheWindow() {
    ++gDelivered;
    ::raise(gSignal);
}

bool rawNow() {
    termios t{};
    ::tcgetattr(STDIN_FILENO, &t);
    return !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO);
}

void changeModes() {
    platform::initConsole();
    platform::console::modeChangeHook = deliverInTheWindow;
    int changes = 0;
    for (bool raw : {false, true, false, true}) {
        platform::console::setMode(raw);
        ++changes;
        sigset_t pending;
        sigpending(&pending);
        if (rawNow() != raw || sigismember(&pending, gSignal)) {
            std::fprintf(stderr, "change %d to %s: the terminal is %s, the signal %s\n", changes,
                         raw ? "raw" : "lines", rawNow() ? "raw" : "in lines",
                         sigismember(&pending, gSignal) ? "still pending" : "handled");
            ::_exit(1);
        }
    }
    if (gDelivered != changes)
        ::_exit(2);
}

// With the keyboard protocol: the flags pushed for single keys, then popped
// before a line read as the read does it, and the mode changed for the line;
// a stop in the middle of each change.
void changeKeyboardFlags() {
    platform::initConsole();
    platform::console::keyboardProtocol = true;
    platform::console::modeChangeHook = deliverInTheWindow;
    platform::console::setMode(true);
    platform::console::popProtocol();
    platform::console::setMode(false);
    if (gDelivered != 4) // two changes of mode, a push and a pop
        ::_exit(2);
}

// How many of our flags the terminal holds after what it was sent: a pop of
// more than were pushed leaves none.
int pushedAtTheEnd(const std::string &screen) {
    int pushed = 0;
    for (std::size_t i = 0; (i = screen.find("\x1b[", i)) != std::string::npos; ++i) {
        if (screen.compare(i, 6, "\x1b[>31u") == 0)
            ++pushed;
        else if (screen.compare(i, 4, "\x1b[<u") == 0 && pushed > 0)
            --pushed;
    }
    return pushed;
}

} // namespace

// A stop of ours (Ctrl-Z that cannot stop) or a resume from outside (after
// SIGSTOP) sets the mode the program records: in the middle of a change it
// must wait for the change, or it puts the old mode back (a line read in raw
// mode, piano mode waiting for Enter).
TEST(ConsoleSignals, AStopOrResumeDuringAChangeOfModeSetsTheNewMode) {
    for (int sig : {SIGTSTP, SIGCONT}) {
        SCOPED_TRACE(strsignal(sig));
        gSignal = sig;
        Outcome r = onTerminal("dumb", changeModes);
        ASSERT_TRUE(WIFEXITED(r.status)) << r.screen;
        EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.screen;
    }
}

// A stop in the middle of a push or a pop of our keyboard flags: the flags
// the terminal holds at the end are what the program records (none, after a
// line's change), not pushed again by the stop's way back.
TEST(ConsoleSignals, AStopDuringAChangeOfKeyboardFlagsLeavesThemAsRecorded) {
    gSignal = SIGTSTP;
    Outcome r = onTerminal("dumb", changeKeyboardFlags);
    ASSERT_TRUE(WIFEXITED(r.status)) << r.screen;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.screen;
    EXPECT_NE(r.screen.find("\x1b[>31u"), std::string::npos) << "pushed";
    EXPECT_EQ(pushedAtTheEnd(r.screen), 0) << testing::PrintToString(r.screen);
}

// Text the program has not flushed yet (a screen half drawn) reaches the
// terminal before an ending signal gives it back, as it would have at the
// next wait.
TEST(ConsoleSignals, HeldTextGoesOutBeforeAnEndingSignalGivesTheTerminalBack) {
    for (int sig : {SIGTERM, SIGSEGV}) {
        SCOPED_TRACE(strsignal(sig));
        gSignal = sig;
        Outcome r = onTerminal("xterm", [] {
            platform::initConsole();
            std::cout << "held text\n";
            ::raise(gSignal);
        });
        ASSERT_TRUE(WIFSIGNALED(r.status)) << r.screen;
        EXPECT_EQ(WTERMSIG(r.status), sig);
        const std::size_t text = r.screen.find("held text");
        ASSERT_NE(text, std::string::npos) << r.screen;
        EXPECT_EQ(r.screen.rfind("held text"), text) << "once";
        EXPECT_NE(r.screen.find("\x1b[?1049l", text), std::string::npos)
            << "then the alternate screen is left";
    }
}
