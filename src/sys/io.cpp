/*
 * Descriptor helpers: a write loop that survives interruptions and short writes, a pipe drain
 * whose bytes are only a wake-up, and monotonic clock readings, milliseconds derived from
 * nanoseconds.
 */
#include "sys/io.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace platform {

bool writeAll(int fd, const char *p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return false;
        // A write of nothing for a nonzero count would loop forever, so it is reported as EIO.
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

void drainPipe(int fd) {
    char drain[64];
    while (fd >= 0 && ::read(fd, drain, sizeof drain) > 0) {
    }
}

std::int64_t monotonicNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::int64_t monotonicMs() {
    return monotonicNs() / 1000000;
}

} // namespace platform
