// Output to a file descriptor, rendered for a terminal and held until a
// flush: a screen goes out in one write when the program waits or the screen
// is complete, not a write per line. Also the screen log a redraw uses.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "term/textout.h"

namespace platform {

// The console the program was made for wraps its lines here.
constexpr int kConsoleWidth = 80;

// What the terminal has been sent since the screen was last cleared, so that
// a resize or a resume can draw it again. A screen longer than its bound is
// not drawn again.
struct ScreenLog {
    std::string bytes;
    bool full = false;
    void add(std::string_view sent);
    void clear() {
        bytes.clear();
        full = false;
    }
};
ScreenLog &screenLog();

class OutBuf : public std::streambuf {
  public:
    OutBuf(int fd, bool terminal, bool logged = false);
    void setCharset(const Charset *c) { renderer_.setCharset(c); }

    // Escape sequences go out in order with the text, outside the column count.
    void control(std::string_view s) { append(s.data(), s.size()); }
    void lineStart() { renderer_.lineStart(); }
    // What follows is a new screen: the screen log holds it from here on,
    // and none of what came before, sent or not.
    void screenStarts();

    // For a signal that ends the program: writes what is held and not
    // written yet, once. Async-signal-safe.
    void writeHeld();

  protected:
    std::streamsize xsputn(const char *s, std::streamsize n) override;
    int_type overflow(int_type c) override;
    int sync() override {
        send();
        return 0;
    }

  private:
    void render(std::string_view text);
    void append(const char *p, std::size_t n);
    void send();

    // Bytes are copied in before held_ counts them, and written before
    // written_ does: writeHeld never sends a byte that is not there yet, and
    // a byte twice only when the signal comes between a write and its count.
    static constexpr std::size_t kHold = 1u << 16;
    int fd_;
    Renderer renderer_;
    bool logged_;
    std::string rendered_; // one piece of text, rendered, before it is held
    std::unique_ptr<char[]> hold_;
    std::atomic<std::size_t> held_{0};
    std::atomic<std::size_t> written_{0};
    std::size_t logFrom_ = 0; // where this screen's bytes begin among the held ones
    static_assert(std::atomic<std::size_t>::is_always_lock_free);
};

} // namespace platform
