#include "term/terminal.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <poll.h>
#include <streambuf>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "keys/keypump.h"
#include "keys/keyqueue.h"
#include "sys/clock.h"
#include "term/terminfo.h"
#include "term/textout.h"
#include "text/charset.h"

namespace platform {
namespace {

constexpr int kConsoleWidth = 80;

bool stdinTty = false;
bool stdoutTty = false;
std::string inputCharset; // empty: bytes as they are
TerminalCaps caps;
std::unique_ptr<Charset> charset;

termios original{};
bool haveOriginal = false;
volatile std::sig_atomic_t inRawMode = 0;
volatile std::sig_atomic_t onAltScreen = 0;
// The terminal speaks the kitty keyboard protocol, and our flags are pushed.
bool keyboardProtocol = false;
volatile std::sig_atomic_t protocolPushed = 0;
volatile std::sig_atomic_t pushedBeforeStop = 0;
constexpr char kPushFlags[] = "\x1b[>31u";
constexpr char kPopFlags[] = "\x1b[<u";
constexpr char kQueryFlags[] = "\x1b[?u";
constexpr char kQueryAttributes[] = "\x1b[c";
static_assert(kKeyboardFlags == 31, "the push sequence names the flags");
// How long start-up waits for the terminal to answer its queries: far above
// a local terminal's answer, and most links'.
constexpr int kQueryWaitMs = 500;

// What the signal handlers write: copies made before any handler is set.
// The colours are reset after the alternate screen is left: the terminal
// brings back those in force when it was entered.
char restoreText[256];
std::size_t restoreLen = 0;
char resetText[64];
std::size_t resetLen = 0;
char enterText[128];
std::size_t enterLen = 0;

// A resize or a resume asks for the screen to be drawn again; the program's
// own thread does it when it next waits for input.
volatile std::sig_atomic_t redrawDue = 0;
int redrawPipe[2] = {-1, -1};

void writeAll(int fd, const char *p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// A sequence written whole, straight to the terminal.
template <std::size_t N> void writeSequence(const char (&seq)[N]) {
    writeAll(STDOUT_FILENO, seq, N - 1);
}

// What the terminal has been sent since the screen was last cleared, so that
// a resize or a resume can draw it again. A screen longer than this is not
// drawn again.
constexpr std::size_t kScreenLogLimit = 1u << 18;
std::string screenLog;
bool screenLogFull = false;

void logScreen(const std::string &bytes) {
    if (screenLogFull || screenLog.size() + bytes.size() > kScreenLogLimit) {
        screenLogFull = true;
        screenLog.clear();
        return;
    }
    screenLog += bytes;
}

// Output to a file descriptor, one write per flush, rendered for a terminal.
class OutBuf : public std::streambuf {
  public:
    OutBuf(int fd, bool terminal, bool logged = false)
        : fd_(fd), renderer_(nullptr, terminal ? kConsoleWidth : 0), logged_(logged) {
        setp(buf_, buf_ + sizeof buf_);
    }
    void setCharset(const Charset *c) { renderer_.setCharset(c); }

    // Escape sequences go out in order with the text, outside the column count.
    void control(const std::string &s) {
        drain();
        renderer_.control(s, pending_);
    }
    void lineStart() {
        drain();
        renderer_.lineStart();
    }

  protected:
    int_type overflow(int_type c) override {
        drain();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        drain();
        send();
        return 0;
    }

  private:
    void drain() {
        renderer_.text(std::string_view(pbase(), pptr() - pbase()), pending_);
        setp(buf_, buf_ + sizeof buf_);
        if (pending_.size() > (1u << 16))
            send();
    }
    void send() {
        writeAll(fd_, pending_.data(), pending_.size());
        if (logged_)
            logScreen(pending_);
        pending_.clear();
    }

    int fd_;
    Renderer renderer_;
    bool logged_;
    char buf_[4096];
    std::string pending_;
};

OutBuf *out = nullptr;
OutBuf *err = nullptr;

std::unique_ptr<KeyPump> pump; // reads the terminal while single keys are read
std::string currentColours;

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

std::string screenColours; // in force when the screen was cleared

void drainRedrawPipe() {
    char drain[64];
    while (redrawPipe[0] >= 0 && ::read(redrawPipe[0], drain, sizeof drain) > 0) {
    }
}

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
    if (!out || !onAltScreen || caps.clear.empty() || screenLogFull)
        return;
    out->pubsync();
    std::string current = currentColours;
    currentColours = screenColours;
    std::string again = clearSequence() + screenLog;
    currentColours = current;
    writeAll(STDOUT_FILENO, again.data(), again.size());
}

// Takes our keyboard flags off the terminal, on the screen that pushed
// them; keys are read without the protocol from then on.
void popProtocol() {
    writeSequence(kPopFlags);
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
    // The flag is up while the flags may be pushed: a signal between the
    // write and the flag pops once too often, which is harmless.
    if (!want) {
        popProtocol();
        return;
    }
    protocolPushed = 1;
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
    applyMode(raw);
    inRawMode = raw;
    syncProtocol();
}

// The last end of standard input was Ctrl-D on a terminal still there.
bool endTyped = false;
std::function<bool()> endTypedAnswer; // a test's

// Standard input on a terminal: each read takes one line in canonical mode,
// with echo and line editing; between reads the terminal stays raw.
class TtyInBuf : public std::streambuf {
  protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        std::cout.flush();
        settle();
        TypedAhead ahead = takeTypedAhead(haveOriginal ? original.c_cc[VEOF] : -1);
        // The terminal would have echoed it, had it been typed in line mode.
        if (!ahead.text.empty() && stdoutTty) {
            std::cout << ahead.text;
            std::cout.flush();
        }
        std::string typed;
        gone_ = false;
        bool ended = ahead.complete && ahead.text.empty();
        if (!ahead.complete)
            ended = readLine(typed);
        setMode(true);
        if (pump)
            pump->resume();
        line_ = ahead.text + (inputCharset.empty() ? typed : toCp852(typed, inputCharset));
        if (ended && line_.empty()) {
            endTyped = !gone_;
            return traits_type::eof();
        }
        setg(line_.data(), line_.data(), line_.data() + line_.size());
        return traits_type::to_int_type(*gptr());
    }

  private:
    // Our flags are popped and the terminal asked for its attributes, still
    // in raw mode: what it sent before the answer is in the key queue then,
    // and nothing typed after it is a protocol sequence. The pump stops
    // reading before line mode begins.
    void settle() {
        if (protocolPushed && pump && out) {
            pump->clearReplies();
            out->pubsync();
            popProtocol();
            writeSequence(kQueryAttributes);
            // A terminal that answers this late would put its answers into
            // line reads: its keys are read without the protocol from now on.
            if (!pump->waitForAttributes(nowMs() + kQueryWaitMs))
                keyboardProtocol = false;
        }
        if (pump)
            pump->pause(pendingKeys());
        setMode(false);
    }

    // One line in canonical mode; true at the end of input.
    bool readLine(std::string &typed) {
        char tmp[4096];
        ssize_t n;
        for (;;) {
            // A resize or a resume draws the screen again; the line typed so
            // far stays with the terminal. One that came before this read
            // began may have woken only the key pump.
            redrawScreen();
            pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {redrawPipe[0], POLLIN, 0}};
            if (::poll(p, redrawPipe[0] >= 0 ? 2 : 1, -1) < 0 || (p[1].revents & POLLIN)) {
                drainRedrawPipe();
                continue; // drawn at the top of the loop
            }
            n = ::read(STDIN_FILENO, tmp, sizeof tmp);
            if (n >= 0 || errno != EINTR)
                break;
        }
        // The user's echoed line and Enter put the cursor at a line start.
        if (out)
            out->lineStart();
        if (err)
            err->lineStart();
        // A terminal hung up fails the read (a pseudo-terminal), or ends it
        // and says so in poll (a real one); an end that it does not is Ctrl-D.
        gone_ = n < 0;
        if (n == 0) {
            pollfd p{STDIN_FILENO, 0, 0};
            gone_ = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
        }
        // Ctrl-D typed before the switch to line mode arrives as its byte.
        if (n <= 0 || (n == 1 && tmp[0] == original.c_cc[VEOF]))
            return true;
        typed.assign(tmp, static_cast<std::size_t>(n));
        return false;
    }

    std::string line_;
    bool gone_ = false; // the last end was the terminal's, for good
};

TtyInBuf *in = nullptr;

// Only async-signal-safe calls: used from signal handlers too.
void restoreRaw() {
    if (haveOriginal)
        tcsetattr(STDIN_FILENO, TCSANOW, &original);
    if (stdoutTty) {
        // Our keyboard flags go first, on the screen where they were pushed.
        if (protocolPushed)
            writeSequence(kPopFlags);
        // The alternate screen is left only when it was entered.
        if (onAltScreen)
            writeAll(STDOUT_FILENO, restoreText, restoreLen);
        else
            writeAll(STDOUT_FILENO, resetText, resetLen);
    }
    protocolPushed = 0;
    onAltScreen = 0;
}

// A crash or a signal that ends the program: the terminal back first, then
// the end the signal would have made, its exit status and core dump included.
void onFatalSignal(int sig) {
    restoreRaw();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

volatile std::sig_atomic_t altBeforeStop = 0;
volatile std::sig_atomic_t suspended = 0;

// Back to what was before a stop: mode, screen and keyboard flags.
void resumeTerminal() {
    if (haveOriginal)
        applyMode(inRawMode);
    if (altBeforeStop && stdoutTty) {
        onAltScreen = 1;
        writeAll(STDOUT_FILENO, enterText, enterLen);
    }
    if (pushedBeforeStop && stdoutTty) {
        protocolPushed = 1;
        writeAll(STDOUT_FILENO, kPushFlags, sizeof kPushFlags - 1);
    }
    requestRedraw();
}

void onStop(int) {
    int e = errno;
    bool raw = inRawMode;
    altBeforeStop = onAltScreen;
    pushedBeforeStop = protocolPushed;
    restoreRaw();
    inRawMode = raw;
    suspended = 1;
    // Stops here until fg, or not at all when the process group is orphaned
    // (the program leads its session): either way it goes on as it was.
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    std::raise(SIGTSTP);
    struct sigaction sa {};
    sa.sa_handler = onStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
    suspended = 0;
    resumeTerminal();
    errno = e;
}

void onContinue(int) {
    int e = errno;
    // A stop of ours is undone where it began; after any other the mode is
    // set again, and the screen drawn again.
    if (!suspended) {
        if (haveOriginal)
            applyMode(inRawMode);
        requestRedraw();
    }
    errno = e;
}

void onResize(int) {
    int e = errno;
    requestRedraw();
    errno = e;
}

[[noreturn]] void onTerminate() {
    restoreRaw();
    std::abort();
}

void atExit() {
    std::cout.flush();
    std::cerr.flush();
    restoreConsole();
    attachKeys(nullptr, {});
    pump.reset();
    // The console's buffers are statics that die before the standard streams
    // make their last flush.
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
    std::cin.rdbuf(nullptr);
}

bool asciiCharset(const std::string &c) {
    return c == "ANSI_X3.4-1968" || c == "ASCII" || c == "US-ASCII";
}

void copyText(char *dst, std::size_t room, std::size_t &len, const std::string &s) {
    len = std::min(s.size(), room);
    std::memcpy(dst, s.data(), len);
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
}

} // namespace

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
    copyText(restoreText, sizeof restoreText, restoreLen, caps.leaveAlt + caps.resetAttrs);
    copyText(resetText, sizeof resetText, resetLen, caps.resetAttrs);
    copyText(enterText, sizeof enterText, enterLen, caps.enterAlt);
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
        static TtyInBuf inBuf;
        in = &inBuf;
        std::cin.rdbuf(in);
        if (tcgetattr(STDIN_FILENO, &original) == 0)
            haveOriginal = true;
        setMode(true);
        pump = std::make_unique<KeyPump>(STDIN_FILENO, inputCharset, signalKeys(), redrawPipe[0]);
    }
    attachKeys(pump.get(), redrawScreen);
    std::atexit(atExit);
    std::set_terminate(onTerminate);
    auto handle = [](int sig, void (*handler)(int)) {
        struct sigaction sa {};
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    };
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        handle(sig, onFatalSignal);
    if (haveOriginal || stdoutTty) {
        handle(SIGTSTP, onStop);
        handle(SIGCONT, onContinue);
        handle(SIGWINCH, onResize);
    }
    // Only a terminal that terminfo knows is asked anything.
    if (pump && stdoutTty && !caps.clear.empty())
        detectProtocol();
    // The loaders' lines go to the alternate screen, which the first menu
    // clears, as on the console the program was made for.
    if (stdoutTty && !caps.enterAlt.empty()) {
        onAltScreen = 1;
        out->control(caps.enterAlt);
        out->pubsync();
        screenLog.clear(); // a redraw must not enter the alternate screen again
        syncProtocol();
    }
}

bool endOfInputTyped() {
    return endTypedAnswer ? endTypedAnswer() : endTyped;
}

void setEndOfInputTyped(std::function<bool()> answer) {
    endTypedAnswer = std::move(answer);
}

void restoreConsole() {
    if (out)
        out->pubsync();
    if (err)
        err->pubsync();
    restoreRaw();
}

void leaveFullScreen() {
    if (!out || !stdoutTty || !onAltScreen)
        return;
    out->pubsync();
    if (protocolPushed) // popped on the screen that pushed it
        popProtocol();
    out->control(caps.leaveAlt + caps.resetAttrs);
    out->pubsync();
    onAltScreen = 0; // down only once the user's screen is back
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
        onAltScreen = 1;
        out->control(caps.enterAlt);
        syncProtocol();
    }
    if (caps.clear.empty())
        return; // nothing is cleared: the text goes on where it stands
    out->control(clearSequence());
    out->lineStart();
    // What follows is this screen, to be drawn again after a resize.
    out->pubsync();
    screenLog.clear();
    screenLogFull = false;
    screenColours = currentColours;
}

} // namespace platform
