#include "term/outbuf.h"

#include "sys/io.h"

namespace platform {

ScreenLog &screenLog() {
    // Never destroyed: the exit handler's last flush comes after the static
    // destructors of everything made after it was registered.
    static ScreenLog &log = *new ScreenLog;
    return log;
}

void ScreenLog::add(const std::string &sent) {
    constexpr std::size_t kLimit = 1u << 18;
    if (full || bytes.size() + sent.size() > kLimit) {
        full = true;
        bytes.clear();
        return;
    }
    bytes += sent;
}

void OutBuf::send() {
    writeAll(fd_, pending_.data(), pending_.size());
    if (logged_)
        screenLog().add(pending_);
    pending_.clear();
}

} // namespace platform
