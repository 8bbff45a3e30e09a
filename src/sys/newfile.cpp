#include "sys/newfile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

int createNewFile(const std::string &path) {
    // O_EXCL: the check and the create are one step, and a link is never followed.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

} // namespace platform
