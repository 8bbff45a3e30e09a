// Output to a file descriptor, rendered for a terminal, one write per
// flush; and the screen log it keeps for a redraw.
#pragma once

#include <streambuf>
#include <string>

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
    void add(const std::string &sent);
    void clear() {
        bytes.clear();
        full = false;
    }
};
ScreenLog &screenLog();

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
    void send();

    int fd_;
    Renderer renderer_;
    bool logged_;
    char buf_[4096];
    std::string pending_;
};

} // namespace platform
