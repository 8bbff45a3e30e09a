// The owner of the signals that do not end the program: a stop gives the
// terminal back before the default stop and takes it again after it (fg); a
// resume from a stop that nothing caught takes it again; the guard holds a
// stop or a resume off until it ends.
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "sys/signals.h"

namespace {

// What the handlers did, in order: written by handlers, read once at the end.
char gSteps[32];
volatile std::sig_atomic_t gCount = 0;

void note(char c) {
    const std::sig_atomic_t n = gCount;
    if (n < static_cast<std::sig_atomic_t>(sizeof gSteps)) {
        gSteps[n] = c;
        gCount = n + 1;
    }
}
void giveBack() {
    note('g');
}
void takeBack(bool ownStop) {
    note(ownStop ? 'T' : 't');
}
void resized() {
    note('r');
}

// Runs steps in a child and returns what its handlers did; stopped is told
// the child each time it stops, and must make it go on.
std::string inChild(void (*steps)(), void (*stopped)(pid_t) = nullptr) {
    int report[2];
    if (::pipe(report) != 0)
        return "no pipe";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        steps();
        (void)!::write(report[1], gSteps, static_cast<std::size_t>(gCount));
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status)) {
        if (!stopped) {
            ::kill(child, SIGKILL);
            return "stopped";
        }
        stopped(child);
    }
    std::string done;
    char buf[64];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;)
        done.append(buf, static_cast<std::size_t>(n));
    ::close(report[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "failed: " + done;
    return done;
}

} // namespace

// In a process group of its own with its parent outside it, a stop really
// stops: the terminal is given back before, and taken back after the parent's
// SIGCONT, once (the resume that ends the stop does not take it back again).
TEST(StopSignals, AStopGivesTheTerminalBackAndTakesItAgainAfterFg) {
    static int stops = 0;
    std::string steps = inChild(
        [] {
            ::setpgid(0, 0);
            platform::setStopHandlers(giveBack, takeBack);
            ::raise(SIGTSTP);
            note('.');
        },
        [](pid_t child) {
            ++stops;
            ::kill(child, SIGCONT);
        });
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(steps, "gT.");
}

// Leading its own session, the program cannot be stopped: it is given back
// and taken back at once. A resume from outside (after SIGSTOP) only takes
// back; the guard holds either off until it ends; a resize has its handler.
TEST(StopSignals, AResumeFromOutsideAndTheGuard) {
    std::string steps = inChild([] {
        ::setsid();
        platform::setStopHandlers(giveBack, takeBack);
        platform::setResizeHandler(resized);
        ::raise(SIGTSTP);
        ::raise(SIGCONT);
        for (int sig : {SIGTSTP, SIGCONT}) {
            platform::StopSignalsBlocked held;
            ::raise(sig);
            note('|');
        }
        ::raise(SIGWINCH);
    });
    EXPECT_EQ(steps, "gTt|gT|tr");
}
