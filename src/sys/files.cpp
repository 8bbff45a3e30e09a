#include "sys/files.h"

#include "sys/io.h"
#include "sys/signals.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::string directoryOf(const std::string &path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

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

// --- Temporary files alive -----------------------------------------------------
// What the clean-up may touch: plain bytes and flags. Any number of saves may
// be under way at once, up to the slots.

constexpr int kTempSlots = 16;
char gTempNames[kTempSlots][PATH_MAX + 32];
volatile sig_atomic_t gTempLive[kTempSlots] = {};

void removeTempFiles(int) {
    for (int i = 0; i < kTempSlots; ++i)
        if (gTempLive[i]) {
            ::unlink(gTempNames[i]);
            gTempLive[i] = 0;
        }
}

// A free slot, claimed, with the clean-up in place; -1 when all are taken.
// Called with the signals blocked.
int claimSlot() {
    setCleanup(CleanupStage::TempFiles, removeTempFiles);
    for (int i = 0; i < kTempSlots; ++i)
        if (!gTempLive[i] && gTempNames[i][0] == '\0') {
            gTempNames[i][0] = '-'; // taken, not yet named
            return i;
        }
    return -1;
}

void releaseSlot(int slot) {
    gTempLive[slot] = 0;
    gTempNames[slot][0] = '\0';
}

// The temporary files of this program beside target are named
// "<target>.<pid>-<six letters or digits>"; one whose process is gone was
// left by a kill that nothing could catch, and goes at the next save.
void removeStaleTemps(const std::string &target) {
    std::string dir = directoryOf(target);
    std::size_t slash = target.rfind('/');
    std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".";
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (dirent *e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string rest = name.substr(prefix.size());
        std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos || rest.size() != dash + 7 ||
            rest.find_first_not_of("0123456789") != dash)
            continue;
        long pid = std::strtol(rest.c_str(), nullptr, 10);
        // A live process, or one we may not signal, may still own it.
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(d), name.c_str(), 0);
    }
    ::closedir(d);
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
        if (link[0] != '/')
            link.insert(0, directoryOf(p) + "/");
        p = std::move(link);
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
    // The file is made private: keep the old file's mode, or give the mode a
    // plain create would.
    const mode_t mode = modeFor(target);
    return makeBeside(target, [this, mode](const char *name) {
        fd_ = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return errno;
        return ::fchmod(fd_, mode) == 0 ? 0 : errno;
    });
}

int TempFile::createCopyOf(const std::string &original, const std::string &path) {
    abandon();
    struct stat st {};
    if (::stat(original.c_str(), &st) != 0)
        return errno;
    return makeBeside(path, [this, &original, &st](const char *name) {
        // A second name of the same file: its bytes, mode and owner as they were.
        if (::link(original.c_str(), name) == 0)
            return 0;
        if (errno == EEXIST)
            return EEXIST;
        // A file system without hard links, or a file another user owns
        // (fs.protected_hardlinks): its bytes and mode.
        std::string bytes;
        if (int e = readFile(original, bytes))
            return e;
        fd_ = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return errno;
        if (::fchmod(fd_, st.st_mode & 07777) != 0 || !writeAll(fd_, bytes.data(), bytes.size()))
            return errno;
        return 0;
    });
}

int TempFile::makeBeside(const std::string &target, const std::function<int(const char *)> &make) {
    if (target.size() + 24 >= sizeof gTempNames[0])
        return ENAMETOOLONG;
    removeStaleTemps(target);
    // Other threads (OpenAL Soft's among them) may take a signal while this
    // one has them blocked: the clean-up is in place, and the name published,
    // before the file exists.
    EndingSignalsBlocked blocked;
    slot_ = claimSlot();
    if (slot_ < 0)
        return EMFILE;
    const std::string stem = target + "." + std::to_string(::getpid()) + "-";
    for (int attempt = 0;; ++attempt) {
        if (attempt > 100) {
            releaseSlot(slot_);
            slot_ = -1;
            return EEXIST;
        }
        std::string name = stem + tempSuffix();
        struct stat st;
        if (::lstat(name.c_str(), &st) == 0)
            continue; // never a name that is taken: the clean-up may unlink it
        std::memcpy(gTempNames[slot_], name.c_str(), name.size() + 1);
        gTempLive[slot_] = 1;
        const int e = make(gTempNames[slot_]);
        if (e == 0)
            break;
        if (fd_ >= 0) {
            abandon(); // made, then it failed: removed
            return e;
        }
        gTempLive[slot_] = 0; // nothing was made under the name: never unlinked
        if (e != EEXIST) {
            releaseSlot(slot_);
            slot_ = -1;
            return e;
        }
    }
    target_ = target;
    return 0;
}

int TempFile::sync() {
    return fd_ < 0 || ::fsync(fd_) == 0 ? 0 : errno;
}

int TempFile::commit() {
    if (slot_ < 0)
        return EBADF;
    int error = sync();
    if (fd_ >= 0 && ::close(fd_) != 0 && error == 0)
        error = errno;
    fd_ = -1;
    if (error == 0) {
        EndingSignalsBlocked blocked;
        if (std::rename(gTempNames[slot_], target_.c_str()) == 0) {
            releaseSlot(slot_);
            slot_ = -1;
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
    if (slot_ < 0)
        return;
    EndingSignalsBlocked blocked;
    if (gTempLive[slot_])
        ::unlink(gTempNames[slot_]);
    releaseSlot(slot_);
    slot_ = -1;
}

TempFile::~TempFile() {
    abandon();
}

bool writeFileAtomically(const std::string &path, const std::string &content, int *error) {
    TempFile temp;
    int e = temp.create(path);
    if (e == 0 && !writeAll(temp.fd(), content.data(), content.size()))
        e = errno;
    if (e == 0)
        e = temp.commit();
    if (e != 0 && error)
        *error = e;
    return e == 0;
}

SaveKeepingOld writeFileKeepingOld(const std::string &path, const std::string &content) {
    SaveKeepingOld r;
    TempFile temp;
    r.error = temp.create(path);
    if (r.error == 0 && !writeAll(temp.fd(), content.data(), content.size()))
        r.error = errno;
    // The new bytes are on disk before the old file moves.
    if (r.error == 0)
        r.error = temp.sync();
    struct stat st {};
    if (r.error == 0 && ::lstat(temp.target().c_str(), &st) == 0) {
        r.backup = temp.target() + "~";
        TempFile old;
        r.error = old.createCopyOf(temp.target(), r.backup);
        if (r.error == 0)
            r.error = old.commit();
        r.backupFailed = r.error != 0;
    }
    if (r.error == 0)
        r.error = temp.commit();
    return r;
}

} // namespace platform
