#include "sys/files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

std::string directoryOf(const std::string &path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const std::string &content) {
    const char *p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return false;
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    return true;
}

// The rename must survive a crash as well as the data.
void syncDirectory(const std::string &dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The check is made on the open descriptor, so a file swapped in between
// the name and the open is caught too. O_NONBLOCK: opening a FIFO waits for
// its other end otherwise.
int openChecked(const std::string &path, int flags, int &error) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno == ENXIO ? kNotRegularFile : errno; // a FIFO without a reader
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
        ::close(fd);
        return -1;
    }
    return fd;
}

int readAll(int fd, std::string &bytes, std::size_t maxBytes) {
    std::string all;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        if (all.size() + static_cast<std::size_t>(n) > maxBytes)
            return kFileTooLarge; // the file grew past its size
        all.append(buf, static_cast<std::size_t>(n));
    }
    bytes = std::move(all);
    return 0;
}

// --- Signals during a save ---------------------------------------------------
// What the handler may touch: plain bytes and flags.

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
char gTempName[PATH_MAX + 16];
volatile sig_atomic_t gTempExists = 0;
struct sigaction gPrevious[3];

int slotOf(int sig) {
    return sig == SIGINT ? 0 : sig == SIGTERM ? 1 : 2;
}

void removeTempThenChain(int sig, siginfo_t *info, void *context) {
    int e = errno;
    if (gTempExists)
        ::unlink(gTempName);
    gTempExists = 0;
    errno = e;
    const struct sigaction &old = gPrevious[slotOf(sig)];
    if (old.sa_flags & SA_SIGINFO) {
        old.sa_sigaction(sig, info, context);
    } else if (old.sa_handler == SIG_DFL) {
        // Delivered again once this handler returns, with its default action.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    } else if (old.sa_handler != SIG_IGN) {
        old.sa_handler(sig);
    }
}

class SignalsBlocked {
  public:
    SignalsBlocked() {
        sigset_t s;
        sigemptyset(&s);
        for (int sig : kSignals)
            sigaddset(&s, sig);
        sigprocmask(SIG_BLOCK, &s, &old_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalsBlocked(const SignalsBlocked &) = delete;
    SignalsBlocked &operator=(const SignalsBlocked &) = delete;

  private:
    sigset_t old_;
};

// Called with the signals blocked.
void watchTemp() {
    struct sigaction sa {};
    sa.sa_sigaction = removeTempThenChain;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        sigaction(sig, &sa, &gPrevious[slotOf(sig)]);
}

void unwatchTemp() {
    for (int sig : kSignals)
        sigaction(sig, &gPrevious[slotOf(sig)], nullptr);
    gTempExists = 0;
}

// Six letters or digits, different at every call.
std::string tempSuffix() {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static unsigned long long state = 0;
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    state = state * 6364136223846793005ULL + 1442695040888963407ULL +
            static_cast<unsigned long long>(ts.tv_nsec) +
            static_cast<unsigned long long>(::getpid());
    unsigned long long x = state;
    std::string suffix;
    for (int i = 0; i < 6; ++i, x /= 62)
        suffix += kChars[x % 62];
    return suffix;
}

mode_t modeFor(const std::string &target) {
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        return old.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

int openRegularFile(const std::string &path, int &error) {
    return openChecked(path, O_RDONLY, error);
}

int openRegularForWriting(const std::string &path, bool truncate, int &error) {
    int fd = openChecked(path, O_WRONLY | O_CREAT, error);
    if (fd >= 0 && truncate && ::ftruncate(fd, 0) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

int readFile(const std::string &path, std::string &bytes, std::size_t maxBytes) {
    int error = 0;
    int fd = openRegularFile(path, error);
    if (fd < 0)
        return error;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_size) > maxBytes)
        error = kFileTooLarge;
    else
        error = readAll(fd, bytes, maxBytes);
    ::close(fd);
    return error;
}

namespace {

// A sticky world-writable directory (/tmp) lets anyone plant a link there;
// following one that neither we nor the directory's owner made is how a save
// would be turned against another file.
bool unsafeLink(const std::string &link, const struct stat &linkStat) {
    struct stat dir {};
    if (::stat(directoryOf(link).c_str(), &dir) != 0)
        return false;
    bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return shared && linkStat.st_uid != ::geteuid() && linkStat.st_uid != dir.st_uid;
}

} // namespace

bool followLinks(const std::string &path, std::string &target, int &error) {
    std::string p = path;
    // As many hops as the kernel itself follows.
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = p;
            return true;
        }
        if (unsafeLink(p, st)) {
            error = kUnsafeLink;
            return false;
        }
        std::vector<char> buf(PATH_MAX + 1);
        ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size() - 1);
        if (n < 0) {
            error = errno;
            return false;
        }
        std::string link(buf.data(), static_cast<std::size_t>(n));
        p = link[0] == '/' ? link : directoryOf(p) + "/" + link;
    }
    error = ELOOP;
    return false;
}

int checkSaveTarget(const std::string &path, std::string &target) {
    int error = 0;
    if (!followLinks(path, target, error))
        return error;
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : errno; // made new: the directory decides
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return kNotRegularFile;
    // The rename needs only the directory; the file's own mode is the owner's
    // word that it must not change. Root is bound by it too, as vim asks
    // before it writes over a read-only file.
    if ((st.st_mode & 0222) == 0)
        return kWriteProtected;
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return errno == EACCES ? kWriteProtected : errno;
    return 0;
}

int TempFile::create(const std::string &path) {
    abandon();
    std::string target;
    if (int e = checkSaveTarget(path, target))
        return e;
    if (target.size() + 8 >= sizeof gTempName)
        return ENAMETOOLONG;
    // Other threads (OpenAL Soft's among them) may take a signal while this
    // one has them blocked: the handler is in place, and the name published,
    // before the file exists.
    SignalsBlocked blocked;
    watchTemp();
    for (int attempt = 0;; ++attempt) {
        if (attempt > 100) {
            unwatchTemp();
            return EEXIST;
        }
        std::string name = target + "." + tempSuffix();
        struct stat st;
        if (::lstat(name.c_str(), &st) == 0)
            continue; // never a name that is taken: the handler may unlink it
        std::memcpy(gTempName, name.c_str(), name.size() + 1);
        gTempExists = 1;
        fd_ = ::open(gTempName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            break;
        int e = errno;
        gTempExists = 0;
        if (e != EEXIST) {
            unwatchTemp();
            return e;
        }
    }
    mine_ = true;
    target_ = target;
    // The file is made private: keep the old file's mode, or give the mode a
    // plain create would.
    if (::fchmod(fd_, modeFor(target)) != 0) {
        int e = errno;
        abandon();
        return e;
    }
    return 0;
}

int TempFile::commit() {
    int error = ::fsync(fd_) == 0 ? 0 : errno;
    if (::close(fd_) != 0 && error == 0)
        error = errno;
    fd_ = -1;
    if (error == 0) {
        SignalsBlocked blocked;
        if (std::rename(gTempName, target_.c_str()) == 0) {
            unwatchTemp();
            mine_ = false;
            syncDirectory(directoryOf(target_));
            return 0;
        }
        error = errno;
    }
    abandon();
    return error;
}

void TempFile::abandon() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!mine_)
        return;
    SignalsBlocked blocked;
    if (gTempExists)
        ::unlink(gTempName);
    unwatchTemp();
    mine_ = false;
}

TempFile::~TempFile() {
    abandon();
}

bool writeFileAtomically(const std::string &path, const std::string &content, int *error) {
    TempFile temp;
    int e = temp.create(path);
    if (e == 0 && !writeAll(temp.fd(), content))
        e = errno;
    if (e == 0)
        e = temp.commit();
    if (e != 0 && error)
        *error = e;
    return e == 0;
}

} // namespace platform
