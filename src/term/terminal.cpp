#include "term/terminal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "keys/keypump.h"
#include "keys/keyqueue.h"
#include "sys/signals.h"
#include "term/console_state.h"
#include "term/outbuf.h"
#include "term/terminfo.h"
#include "text/charset.h"

namespace platform {
namespace console {

bool stdinTty = false;
bool stdoutTty = false;
std::string inputCharset;
TerminalCaps caps;
termios original{};
bool haveOriginal = false;
volatile std::sig_atomic_t inRawMode = 0;
volatile std::sig_atomic_t onAltScreen = 0;
volatile std::sig_atomic_t screenDrawn = 0;
bool keyboardProtocol = false;
volatile std::sig_atomic_t protocolPushed = 0;
std::unique_ptr<KeyPump> pump;
OutBuf *out = nullptr;
OutBuf *err = nullptr;
Sequence restoreText, resetText, enterText, wipeText;
int redrawPipe[2] = {-1, -1};

void Sequence::set(const std::string &s) {
    len = std::min(s.size(), sizeof text);
    std::memcpy(text, s.data(), len);
}

namespace {

volatile std::sig_atomic_t redrawDue = 0;
std::unique_ptr<Charset> charset;
std::string currentColours;
std::string screenColours; // in force when the screen was cleared

// The colours, the clearing and, on a terminal that clears without the
// background colour (no back_color_erase), the background painted everywhere.
std::string clearSequence() {
    std::string s = currentColours + caps.clear;
    winsize ws{};
    if (!caps.backColourErase && !currentColours.empty() && !caps.home.empty() &&
        ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        s += std::string(std::size_t(ws.ws_row) * ws.ws_col, ' ') + caps.home;
    return s;
}

// The terminal's own colours, then clearing; nothing where it cannot clear.
std::string wipeSequence() {
    return caps.clear.empty() ? "" : caps.resetAttrs + caps.defaultColours + caps.clear;
}

void atExit() {
    std::cout.flush();
    std::cerr.flush();
    restoreConsole();
    attachKeys(nullptr, {});
    pump.reset();
    // The console's buffers are statics that die before the standard streams
    // make their last flush, and before a signal's clean-up that may come
    // later still.
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
    std::cin.rdbuf(nullptr);
    out = nullptr;
    err = nullptr;
}

bool asciiCharset(const std::string &c) {
    return c == "ANSI_X3.4-1968" || c == "ASCII" || c == "US-ASCII";
}

} // namespace

void requestRedraw() {
    redrawDue = 1;
    if (redrawPipe[1] >= 0)
        (void)!::write(redrawPipe[1], "r", 1);
}

// The screen as it was drawn since it was last cleared: the same screen, the
// same prompt; what a screen does next does not change.
void redrawScreen() {
    if (!redrawDue)
        return;
    redrawDue = 0;
    if (!out || !onAltScreen || caps.clear.empty() || screenLog().full)
        return;
    out->pubsync();
    std::string current = currentColours;
    currentColours = screenColours;
    std::string again = clearSequence() + screenLog().bytes;
    currentColours = current;
    writeAll(STDOUT_FILENO, again.data(), again.size());
}

} // namespace console

using namespace console;

void initConsole() {
    std::ios::sync_with_stdio(false);
    initLocale();
    stdinTty = ::isatty(STDIN_FILENO);
    stdoutTty = ::isatty(STDOUT_FILENO);
    if (stdoutTty) {
        const char *term = std::getenv("TERM");
        const char *noColor = std::getenv("NO_COLOR");
        caps = loadTerminalCaps(term ? term : "", !(noColor && *noColor));
    }
    restoreText.set(caps.leaveAlt + caps.resetAttrs);
    resetText.set(caps.resetAttrs);
    enterText.set(caps.enterAlt);
    wipeText.set(wipeSequence());
    if (::pipe2(redrawPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        redrawPipe[0] = redrawPipe[1] = -1;

    // The C locale's charset has no bytes above 127: they are taken as they come.
    std::string cs = localeCharset();
    inputCharset = isCp852(cs) || asciiCharset(cs) ? "" : cs;

    static OutBuf outBuf(STDOUT_FILENO, stdoutTty, stdoutTty);
    out = &outBuf;
    std::cout.rdbuf(out);
    if (::isatty(STDERR_FILENO)) {
        static OutBuf errBuf(STDERR_FILENO, true);
        err = &errBuf;
        std::cerr.rdbuf(err);
    }
    if (stdinTty) {
        std::cin.rdbuf(lineInput());
        if (tcgetattr(STDIN_FILENO, &original) == 0)
            haveOriginal = true;
        setMode(true);
        pump = std::make_unique<KeyPump>(STDIN_FILENO, inputCharset, signalKeys(), redrawPipe[0]);
    }
    attachKeys(pump.get(), redrawScreen);
    std::atexit(atExit);
    // std::terminate aborts: the clean-up of SIGABRT gives the terminal back.
    ownSignals();
    // Only a terminal that terminfo knows is asked anything.
    if (pump && stdoutTty && !caps.clear.empty())
        detectProtocol();
    // The loaders' lines go to the alternate screen, which the first menu
    // clears, as on the console the program was made for.
    if (stdoutTty && !caps.enterAlt.empty()) {
        StopSignalsBlocked held; // a stop leaves the screen that is entered
        onAltScreen = 1;
        out->control(caps.enterAlt);
        out->pubsync();
        screenLog().clear(); // a redraw must not enter the alternate screen again
        syncProtocol();
    }
}

void restoreConsole() {
    if (out)
        out->pubsync();
    if (err)
        err->pubsync();
    restoreRaw(true);
}

void leaveFullScreen() {
    if (!out || !stdoutTty || (!onAltScreen && !caps.enterAlt.empty()))
        return;
    // A stop meanwhile would enter the alternate screen again on its way back.
    StopSignalsBlocked held;
    out->pubsync();
    if (protocolPushed) // popped on the screen that pushed it
        popProtocol();
    // The program's screen is cleared in the terminal's own colours before
    // it is left: where the alternate screen is ignored (GNU screen by
    // default) or missing, what follows stands on a clean screen; where it
    // works, that screen is gone anyway, and the user's comes back untouched.
    std::string ending = screenDrawn ? wipeSequence() : "";
    if (onAltScreen)
        ending += caps.leaveAlt;
    out->control(ending + caps.resetAttrs);
    out->pubsync();
    // Down only once the user's screen is back.
    screenDrawn = 0;
    onAltScreen = 0;
    out->lineStart();
    currentColours.clear();
}

int switchCodePage852() {
    std::string cs = localeCharset();
    if (isCp852(cs) || (!stdoutTty && !err))
        return 0;
    charset = std::make_unique<Charset>(cs);
    if (err)
        err->setCharset(charset.get()); // warnings on a terminal, whatever stdout is
    if (!stdoutTty)
        return 0; // bytes go out unchanged, as to a redirected console
    out->setCharset(charset.get());
    return charset->showsPolish() ? 0 : 1;
}

void applyAttribute(int attribute) {
    if (out && stdoutTty) {
        currentColours = attributeSequence(caps, attribute);
        out->control(currentColours);
    }
}

void clearScreen() {
    if (!out || !stdoutTty)
        return;
    if (!onAltScreen && !caps.enterAlt.empty()) {
        StopSignalsBlocked held;
        onAltScreen = 1;
        out->control(caps.enterAlt);
        syncProtocol();
    }
    if (caps.clear.empty())
        return; // nothing is cleared: the text goes on where it stands
    out->control(clearSequence());
    screenDrawn = 1;
    out->lineStart();
    // What follows is this screen, to be drawn again after a resize. It goes
    // out with the clearing, in one write, when the program next waits.
    out->screenStarts();
    screenColours = currentColours;
}

} // namespace platform
