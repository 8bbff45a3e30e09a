/*
 * Sends everything written to fd 2 to /dev/null while the object lives, and puts the saved
 * descriptor back when it is destroyed.
 */
#include "audio/quiet_stderr.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace audiere {

QuietStderr::QuietStderr() {
    // Flushing first makes text already buffered in stderr reach the real target before the
    // switch.
    std::fflush(stderr);
    saved_ = dup(2);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0)
        dup2(null, 2);
    if (null >= 0)
        close(null);
}

QuietStderr::~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
        dup2(saved_, 2);
        close(saved_);
    }
}

} // namespace audiere
