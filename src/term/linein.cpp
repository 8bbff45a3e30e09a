#include <functional>
#include <iostream>
#include <poll.h>
#include <streambuf>
#include <unistd.h>

#include "keys/keyqueue.h"
#include "sys/clock.h"
#include "term/console_state.h"
#include "term/outbuf.h"
#include "term/terminal.h"
#include "text/charset.h"

namespace platform {
namespace console {
namespace {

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
            if (!pump->waitForAttributes(nowMs() + kQueryWaitMs)) {
                keyboardProtocol = false;
                setReleasesReported(false);
            }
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
                drainPipe(redrawPipe[0]);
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
        if (n <= 0 || (n == 1 && static_cast<cc_t>(tmp[0]) == original.c_cc[VEOF]))
            return true;
        typed.assign(tmp, static_cast<std::size_t>(n));
        return false;
    }

    std::string line_;
    bool gone_ = false; // the last end was the terminal's, for good
};

} // namespace

std::streambuf *lineInput() {
    static TtyInBuf in;
    return &in;
}

} // namespace console

bool endOfInputTyped() {
    return console::endTypedAnswer ? console::endTypedAnswer() : console::endTyped;
}

void setEndOfInputTyped(std::function<bool()> answer) {
    console::endTypedAnswer = std::move(answer);
}

} // namespace platform
