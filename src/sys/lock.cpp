#include "sys/lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "sys/clock.h"
#include "sys/files.h"

namespace platform {
namespace {

// Often enough that a save waits little longer than the other copy's save.
constexpr std::int64_t kRetryMs = 5;

} // namespace

DirectoryLock::DirectoryLock(const std::string &path, std::int64_t waitMs) {
    std::string target;
    int error = 0;
    if (!followLinks(path, target, error))
        target = path;
    int fd = ::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const std::int64_t until = clock().nowMs() + waitMs;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        // EWOULDBLOCK: another copy holds it. Anything else (a file system
        // without locks): there is nothing to wait for.
        if ((errno != EWOULDBLOCK && errno != EINTR) || clock().nowMs() >= until)
            break;
        clock().sleepMs(kRetryMs);
    }
    ::close(fd);
}

DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0)
        ::close(fd_); // the lock goes with the descriptor
}

} // namespace platform
