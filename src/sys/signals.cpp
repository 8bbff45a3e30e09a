#include "sys/signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <pthread.h>

namespace platform {
namespace {

constexpr int kEnding[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                           SIGABRT, SIGBUS,  SIGFPE, SIGILL};
constexpr int kStages = static_cast<int>(CleanupStage::Count);
// SIGPIPE is left out: it goes to the thread that wrote, and blocked there it
// would turn the render tool's end by SIGPIPE into a write that fails.
constexpr int kAsync[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH,
                          SIGTTIN, SIGTTOU, SIGALRM, SIGUSR1, SIGUSR2, SIGCHLD};

// What the handler reads: plain pointers, set with the signals blocked.
Cleanup volatile gCleanups[kStages] = {};
struct sigaction gBefore[NSIG];
bool gOwned = false;
volatile sig_atomic_t gRunning = 0;
volatile sig_atomic_t gHangupHeld = 0;
volatile sig_atomic_t gHangupKept = 0;

sigset_t endingSet() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : kEnding)
        sigaddset(&s, sig);
    return s;
}

// The ones that come from outside: a crash cannot be put off.
sigset_t asyncSet() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&s, sig);
    return s;
}

void onEndingSignal(int sig, siginfo_t *info, void *context) {
    if (sig == SIGHUP && gHangupHeld) {
        gHangupKept = 1;
        return;
    }
    int e = errno;
    // A second signal (or a crash inside a clean-up) goes straight to its
    // default action: the clean-ups never run into themselves.
    if (!gRunning)
        runCleanups(sig);
    errno = e;
    // A crash dies by its own signal, whoever handled it before (a
    // sanitizer's report would end it with another status).
    const bool crash = sig != SIGINT && sig != SIGTERM && sig != SIGHUP && sig != SIGQUIT;
    const struct sigaction &before = gBefore[sig];
    if (crash) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    if (before.sa_flags & SA_SIGINFO) {
        before.sa_sigaction(sig, info, context);
        return;
    }
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
        return;
    }
    // Delivered again once this handler returns, now with its default action.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void own() {
    if (gOwned)
        return;
    gOwned = true;
    struct sigaction sa {};
    sa.sa_sigaction = onEndingSignal;
    sa.sa_flags = SA_SIGINFO;
    sa.sa_mask = endingSet(); // one clean-up at a time
    for (int sig : kEnding) {
        sigaction(sig, &sa, &gBefore[sig]);
        // One the program inherited as ignored (nohup) stays ignored.
        if (gBefore[sig].sa_handler == SIG_IGN && !(gBefore[sig].sa_flags & SA_SIGINFO))
            sigaction(sig, &gBefore[sig], nullptr);
    }
}

} // namespace

void runCleanups(int sig) {
    gRunning = 1;
    for (int i = 0; i < kStages; ++i)
        if (Cleanup c = gCleanups[i])
            c(sig);
    gRunning = 0;
}

void setCleanup(CleanupStage stage, Cleanup cleanup) {
    EndingSignalsBlocked blocked;
    own();
    gCleanups[static_cast<int>(stage)] = cleanup;
}

void holdHangup(bool hold) {
    {
        EndingSignalsBlocked blocked;
        own();
        gHangupHeld = hold;
        if (hold || !gHangupKept)
            return;
        gHangupKept = 0;
    }
    ::raise(SIGHUP); // what was kept, now that the take is safe
}

void setHandler(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

EndingSignalsBlocked::EndingSignalsBlocked() {
    static_assert(sizeof(sigset_t) <= sizeof old_);
    sigset_t s = asyncSet();
    sigset_t old;
    sigprocmask(SIG_BLOCK, &s, &old);
    std::memcpy(old_, &old, sizeof old);
}

EndingSignalsBlocked::~EndingSignalsBlocked() {
    sigset_t old;
    std::memcpy(&old, old_, sizeof old);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

std::vector<int> asyncSignals() {
    return {std::begin(kAsync), std::end(kAsync)};
}

AsyncSignalsBlocked::AsyncSignalsBlocked() {
    static_assert(sizeof(sigset_t) <= sizeof old_);
    sigset_t s;
    sigemptyset(&s);
    for (int sig : kAsync)
        sigaddset(&s, sig);
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &s, &old);
    std::memcpy(old_, &old, sizeof old);
}

AsyncSignalsBlocked::~AsyncSignalsBlocked() {
    sigset_t old;
    std::memcpy(&old, old_, sizeof old);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

} // namespace platform
