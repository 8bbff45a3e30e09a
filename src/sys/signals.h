// The one owner of the process's signal dispositions. Whatever must be undone
// when a signal ends the program (temporary files, a progress line, the
// terminal) registers a clean-up here, and what a stop, a resume or a resize
// must do registers its handler; nothing else sets a disposition or raises a
// signal.
#pragma once

#include <vector>

namespace platform {

// The clean-ups run in this order when a signal ends the program: files
// first, so that nothing half written is left even if a later step fails;
// then the screen: a progress line is cleared, and the terminal given back
// last, just before the signal's own default action (exit status, core dump).
enum class CleanupStage { TempFiles, ProgressLine, Terminal, Count };

// A clean-up: async-signal-safe calls only. It is told the signal.
using Cleanup = void (*)(int sig);

// Sets the clean-up of a stage (null: none) and makes sure the ending
// signals are owned: SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crashes
// (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL). A crash then dies by its own
// signal; for the others, a handler that was in place before the owner took
// over runs after the clean-ups, instead of the default action.
void setCleanup(CleanupStage stage, Cleanup cleanup);

// While held, SIGHUP does not end the program: it is kept, and takes its
// effect when the hold is let go. Held while a recording is not saved: the
// hung-up terminal's reads fail, and the program saves the take on its own
// thread before it ends.
void holdHangup(bool hold);

// Runs the clean-ups now, as an ending signal would (for std::terminate).
void runCleanups(int sig);

// The stop (SIGTSTP) and the resume (SIGCONT). giveBack runs before the
// default stop (the terminal given back as it was found); takeBack after it
// (fg), and after a resume from a stop that nothing could catch (SIGSTOP):
// ownStop says whether giveBack ran before. Where a stop cannot stop the
// program (its process group is orphaned, as when it leads its own session),
// takeBack follows at once. Async-signal-safe calls only.
void setStopHandlers(void (*giveBack)(), void (*takeBack)(bool ownStop));

// The resize (SIGWINCH). Async-signal-safe calls only.
void setResizeHandler(void (*handler)());

// Sends sig to the program's process group, as a terminal does for its
// interrupt, quit and stop keys.
void signalProcessGroup(int sig);

// Blocks the ending signals that come from outside (all but the crashes) for
// the life of the guard, so that a clean-up
// never sees a half-made change of what it cleans.
class EndingSignalsBlocked {
  public:
    EndingSignalsBlocked();
    ~EndingSignalsBlocked();
    EndingSignalsBlocked(const EndingSignalsBlocked &) = delete;
    EndingSignalsBlocked &operator=(const EndingSignalsBlocked &) = delete;

  private:
    unsigned char old_[128]; // a sigset_t, without <signal.h> here
};

// The signals that come from outside the thread they reach: from a user, a
// terminal, a timer or another process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, the
// job control ones, SIGWINCH, SIGALRM, SIGUSR1, SIGUSR2, SIGCHLD). The
// kernel hands each to any thread that does not block it. Not the crashes,
// nor SIGPIPE: those are raised on the thread that caused them.
std::vector<int> asyncSignals();

// Blocks the asynchronous signals on the calling thread for the life of the
// guard. A thread inherits its creator's mask, so every thread started
// meanwhile (the program's own, or a library's: a mixer, an event loop, a
// sound server's real-time thread) begins with them blocked, and their
// handlers run on the program's own thread only. Held around every call
// that may start a thread.
class AsyncSignalsBlocked {
  public:
    AsyncSignalsBlocked();
    ~AsyncSignalsBlocked();
    AsyncSignalsBlocked(const AsyncSignalsBlocked &) = delete;
    AsyncSignalsBlocked &operator=(const AsyncSignalsBlocked &) = delete;

  private:
    unsigned char old_[128]; // a sigset_t, without <signal.h> here
};

// Holds the stop and the resume (SIGTSTP, SIGCONT) off this thread for the
// life of the guard, so that their handlers never see a change of the
// terminal's mode half made: one that comes meanwhile is handled as the guard
// ends, with the change complete.
class StopSignalsBlocked {
  public:
    StopSignalsBlocked();
    ~StopSignalsBlocked();
    StopSignalsBlocked(const StopSignalsBlocked &) = delete;
    StopSignalsBlocked &operator=(const StopSignalsBlocked &) = delete;

  private:
    unsigned char old_[128]; // a sigset_t, without <signal.h> here
};

} // namespace platform
