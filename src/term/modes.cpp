#include <csignal>
#include <termios.h>
#include <unistd.h>

#include "keys/keyqueue.h"
#include "sys/clock.h"
#include "sys/signals.h"
#include "term/console_state.h"
#include "term/outbuf.h"

namespace platform::console {
namespace {

volatile std::sig_atomic_t pushedBeforeStop = 0;
volatile std::sig_atomic_t altBeforeStop = 0;

// Before the stop: the terminal as it was found. The program's own state
// stays, for the way back.
void giveBack() {
    altBeforeStop = onAltScreen;
    pushedBeforeStop = protocolPushed;
    restoreRaw(false);
}

// After a stop of ours: mode, screen and keyboard flags as they were before
// it. After any other only the mode is set again (nothing else was given
// back); either way the screen is drawn again.
void takeBack(bool ownStop) {
    if (haveOriginal)
        applyMode(inRawMode);
    if (ownStop && altBeforeStop && stdoutTty) {
        onAltScreen = 1;
        enterText.write();
    }
    if (ownStop && pushedBeforeStop && stdoutTty) {
        protocolPushed = 1;
        writeSequence(kPushFlags);
    }
    requestRedraw();
}

void onResize() {
    requestRedraw();
}

// What the program wrote before the signal reaches the terminal first, as
// it would have at the program's next wait.
void restoreOnSignal(int) {
    if (out)
        out->writeHeld();
    if (err)
        err->writeHeld();
    restoreRaw(true);
}

void inTheWindow() {
    if (modeChangeHook)
        modeChangeHook();
}

} // namespace

void (*modeChangeHook)() = nullptr;

// Takes our keyboard flags off the terminal, on the screen that pushed
// them; keys are read without the protocol from then on.
void popProtocol() {
    // A stop in between would push the flags again on its way back.
    StopSignalsBlocked held;
    writeSequence(kPopFlags);
    inTheWindow();
    protocolPushed = 0;
    if (pump)
        pump->setProtocol(false);
}

// Our keyboard flags are pushed while single keys are read on the screen
// where they were pushed: the terminal keeps one stack per screen.
void syncProtocol() {
    bool want = keyboardProtocol && inRawMode && (onAltScreen || caps.enterAlt.empty());
    if (want == bool(protocolPushed) || !out)
        return;
    out->pubsync();
    // Straight to the terminal: a screen drawn again must not push again.
    // The flag is up while the flags may be pushed: an ending signal between
    // the write and the flag pops once too often, which is harmless; a stop
    // waits.
    if (!want) {
        popProtocol();
        return;
    }
    StopSignalsBlocked held;
    protocolPushed = 1;
    inTheWindow();
    writeSequence(kPushFlags);
    if (pump)
        pump->setProtocol(true);
}

// The terminal's settings for single keys (raw) or for a line. Async-signal-safe.
void applyMode(bool raw) {
    termios t = original;
    if (raw) {
        t.c_lflag &= ~(ICANON | ECHO);
        t.c_iflag &= ~(ICRNL | IXON);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    } else {
        t.c_lflag |= ICANON | ECHO;
        t.c_iflag |= ICRNL;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

void setMode(bool raw) {
    if (!haveOriginal)
        return;
    // A stop or a resume that comes meanwhile sets the mode recorded: it
    // waits until the record and the terminal agree.
    StopSignalsBlocked held;
    applyMode(raw);
    inTheWindow();
    inRawMode = raw;
    syncProtocol();
}

// Only async-signal-safe calls: used from signal handlers too.
void restoreRaw(bool ending) {
    if (haveOriginal)
        tcsetattr(STDIN_FILENO, TCSANOW, &original);
    if (stdoutTty) {
        // Our keyboard flags go first, on the screen where they were pushed.
        if (protocolPushed)
            writeSequence(kPopFlags);
        // Without an alternate screen a stop keeps the program's screen:
        // nothing draws it again after fg.
        if (screenDrawn && (onAltScreen || ending))
            wipeText.write();
        // The alternate screen is left only when it was entered.
        if (onAltScreen)
            restoreText.write();
        else
            resetText.write();
    }
    protocolPushed = 0;
    onAltScreen = 0;
}

// With the protocol, Ctrl-C, Ctrl-\ and Ctrl-Z come as keys: the program
// raises what the terminal would have.
std::vector<std::pair<int, int>> signalKeys() {
    std::vector<std::pair<int, int>> s;
    if (!haveOriginal || !(original.c_lflag & ISIG))
        return s;
    for (auto [cc, sig] : {std::pair{VINTR, SIGINT}, {VQUIT, SIGQUIT}, {VSUSP, SIGTSTP}})
        if (original.c_cc[cc] != _POSIX_VDISABLE)
            s.emplace_back(original.c_cc[cc], sig);
    return s;
}

// Asks the terminal whether it has the keyboard protocol: it answers the
// protocol's query only if it does, and the attributes query always. Keys
// typed meanwhile stay queued.
void detectProtocol() {
    writeSequence(kQueryFlags);
    writeSequence(kQueryAttributes);
    pump->waitForAttributes(nowMs() + kQueryWaitMs);
    keyboardProtocol = pump->replies().keyboardFlags >= 0;
    setReleasesReported(keyboardProtocol);
}

void ownSignals() {
    setCleanup(CleanupStage::Terminal, restoreOnSignal);
    if (haveOriginal || stdoutTty) {
        setStopHandlers(giveBack, takeBack);
        setResizeHandler(onResize);
    }
}

} // namespace platform::console
