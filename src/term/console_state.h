// What the parts of the console share: set up once by initConsole. The
// volatile flags are read by the signal clean-ups too.
#pragma once

#include <csignal>
#include <cstddef>
#include <memory>
#include <string>
#include <termios.h>
#include <utility>
#include <vector>

#include "keys/keypump.h"
#include "sys/io.h"
#include "term/terminfo.h"

namespace platform {

class OutBuf;

namespace console {

extern bool stdinTty;
extern bool stdoutTty;
extern std::string inputCharset; // empty: bytes as they are
extern TerminalCaps caps;
extern termios original;
extern bool haveOriginal;
extern volatile std::sig_atomic_t inRawMode;
extern volatile std::sig_atomic_t onAltScreen;
// The program has cleared the screen for its own: it is wiped again at the end.
extern volatile std::sig_atomic_t screenDrawn;
// The terminal speaks the kitty keyboard protocol, and our flags are pushed.
extern bool keyboardProtocol;
extern volatile std::sig_atomic_t protocolPushed;
extern std::unique_ptr<KeyPump> pump; // reads the terminal while single keys are read
extern OutBuf *out;
extern OutBuf *err;

constexpr char kPushFlags[] = "\x1b[>31u";
constexpr char kPopFlags[] = "\x1b[<u";
constexpr char kQueryFlags[] = "\x1b[?u";
constexpr char kQueryAttributes[] = "\x1b[c";
static_assert(kKeyboardFlags == 31, "the push sequence names the flags");
// How long start-up waits for the terminal to answer its queries: far above
// a local terminal's answer, and most links'.
constexpr int kQueryWaitMs = 500;

// What the signal clean-ups write: copies made before any is set. The
// colours are reset after the alternate screen is left: the terminal brings
// back those in force when it was entered.
struct Sequence {
    char text[256];
    std::size_t len = 0;
    void set(const std::string &s);
    void write() const { writeAll(1, text, len); }
};
// wipeText: the terminal's own colours and a cleared screen, written before
// the alternate screen is left, and at the end where there is none.
extern Sequence restoreText, resetText, enterText, wipeText;

// A sequence written whole, straight to the terminal.
template <std::size_t N> void writeSequence(const char (&seq)[N]) {
    writeAll(1, seq, N - 1);
}

// A resize or a resume asks for the screen to be drawn again; the program's
// own thread does it when it next waits for input (terminal.cpp).
extern int redrawPipe[2];
void requestRedraw();
void redrawScreen();

// The terminal's modes and keyboard flags (modes.cpp).
void applyMode(bool raw); // async-signal-safe
// Sets the mode and records it, held apart from the stop and resume
// handlers, which set the recorded mode again.
void setMode(bool raw);
// Tests: runs inside every change of the mode or of the keyboard flags,
// between its two steps: the terminal's and the program's record (null:
// nothing).
extern void (*modeChangeHook)();
void popProtocol();
void syncProtocol();
// Mode, keyboard flags, screen and colours back; ending (not a stop) also
// wipes the program's screen where the terminal has no alternate one.
void restoreRaw(bool ending); // async-signal-safe
void detectProtocol();
std::vector<std::pair<int, int>> signalKeys();
// The clean-up of an ending signal, and the stop, resume and resize handlers.
void ownSignals();

// Standard input on a terminal, a line at a time (linein.cpp).
std::streambuf *lineInput();

} // namespace console
} // namespace platform
