#include "term/outbuf.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "sys/io.h"

namespace platform {

ScreenLog &screenLog() {
    // Never destroyed: the exit handler's last flush comes after the static
    // destructors of everything made after it was registered.
    static ScreenLog &log = *new ScreenLog;
    return log;
}

void ScreenLog::add(std::string_view sent) {
    constexpr std::size_t kLimit = 1u << 18;
    if (full || bytes.size() + sent.size() > kLimit) {
        full = true;
        bytes.clear();
        return;
    }
    bytes += sent;
}

OutBuf::OutBuf(int fd, bool terminal, bool logged)
    : fd_(fd), renderer_(nullptr, terminal ? kConsoleWidth : 0), logged_(logged),
      hold_(new char[kHold]) {
    // No put area: every piece is rendered and held as it comes, so that
    // what is held is always what the terminal is to get.
    setp(nullptr, nullptr);
}

void OutBuf::screenStarts() {
    logFrom_ = held_.load();
    screenLog().clear();
}

std::streamsize OutBuf::xsputn(const char *s, std::streamsize n) {
    // In pieces small enough that one rendered always fits what is held.
    constexpr std::streamsize kPiece = 4096;
    for (std::streamsize i = 0; i < n; i += kPiece)
        render(std::string_view(s + i, static_cast<std::size_t>(std::min(kPiece, n - i))));
    return n;
}

OutBuf::int_type OutBuf::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        const char ch = traits_type::to_char_type(c);
        render(std::string_view(&ch, 1));
    }
    return traits_type::not_eof(c);
}

void OutBuf::render(std::string_view text) {
    rendered_.clear();
    renderer_.text(text, rendered_);
    append(rendered_.data(), rendered_.size());
}

// Only this thread changes the counts; a signal handler on it reads them.
// Release stores keep the copy before the count that covers it.
void OutBuf::append(const char *p, std::size_t n) {
    if (held_.load(std::memory_order_relaxed) + n > kHold)
        send();
    if (n > kHold) { // more than is ever held: straight out
        writeAll(fd_, p, n);
        if (logged_)
            screenLog().add(std::string_view(p, n));
        return;
    }
    const std::size_t at = held_.load(std::memory_order_relaxed);
    std::memcpy(hold_.get() + at, p, n);
    held_.store(at + n, std::memory_order_release);
}

void OutBuf::send() {
    const std::size_t n = held_.load();
    for (std::size_t w = written_.load(); w < n;) {
        ssize_t r = ::write(fd_, hold_.get() + w, n - w);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break; // the descriptor takes no more: what is held goes nowhere
        w += static_cast<std::size_t>(r);
        written_.store(w);
    }
    if (logged_ && n > logFrom_)
        screenLog().add(std::string_view(hold_.get() + logFrom_, n - logFrom_));
    logFrom_ = 0;
    // Emptied count first: writeHeld in between finds nothing to write.
    held_.store(0);
    written_.store(0);
}

void OutBuf::writeHeld() {
    const std::size_t from = written_.load(), to = held_.load();
    if (to <= from)
        return;
    writeAll(fd_, hold_.get() + from, to - from);
    written_.store(to);
}

} // namespace platform
