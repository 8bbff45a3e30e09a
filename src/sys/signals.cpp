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
void (*volatile gGiveBack)() = nullptr;
void (*volatile gTakeBack)(bool) = nullptr;
void (*volatile gResize)() = nullptr;
volatile sig_atomic_t gStopping = 0; // between the give-back and the default stop's end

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

sigset_t stopSet() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTSTP);
    sigaddset(&s, SIGCONT);
    return s;
}

void setDisposition(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void onStop(int) {
    int e = errno;
    if (auto giveBack = gGiveBack)
        giveBack();
    gStopping = 1;
    // Stops here until fg, or not at all when the process group is orphaned
    // (the program leads its session): either way it goes on as it was.
    setDisposition(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP);
    setDisposition(SIGTSTP, onStop);
    gStopping = 0;
    if (auto takeBack = gTakeBack)
        takeBack(true);
    errno = e;
}

// A resume that ends the stop above comes while it is still under way: the
// stop's own end takes the terminal back.
void onContinue(int) {
    int e = errno;
    if (auto takeBack = gTakeBack; takeBack && !gStopping)
        takeBack(false);
    errno = e;
}

void onResize(int) {
    int e = errno;
    if (auto resize = gResize)
        resize();
    errno = e;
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

void setStopHandlers(void (*giveBack)(), void (*takeBack)(bool ownStop)) {
    {
        StopSignalsBlocked blocked;
        gGiveBack = giveBack;
        gTakeBack = takeBack;
    }
    setDisposition(SIGTSTP, giveBack || takeBack ? onStop : SIG_DFL);
    setDisposition(SIGCONT, giveBack || takeBack ? onContinue : SIG_DFL);
}

void setResizeHandler(void (*handler)()) {
    gResize = handler;
    setDisposition(SIGWINCH, handler ? onResize : SIG_DFL);
}

void signalProcessGroup(int sig) {
    ::kill(0, sig);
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

StopSignalsBlocked::StopSignalsBlocked() {
    static_assert(sizeof(sigset_t) <= sizeof old_);
    sigset_t s = stopSet();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &s, &old);
    std::memcpy(old_, &old, sizeof old);
}

// What came meanwhile is delivered here, before the guard is gone.
StopSignalsBlocked::~StopSignalsBlocked() {
    sigset_t old;
    std::memcpy(&old, old_, sizeof old);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

} // namespace platform
