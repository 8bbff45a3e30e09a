/*
 * Decides whether an output is a stream, and for a stream runs a pipe and a copying thread between
 * libsndfile and the real output. otworz creates the pipe and starts kopiuj, which reads until the
 * write end is closed and writes everything to cel_. The thread reports its first errno through
 * the atomic blad_. zakoncz closes the write end, joins the thread and returns that errno.
 */
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "render/relay.h"

namespace render {

bool JestStrumieniem(const std::string &wyjscie) {
    struct stat st {};
    if (wyjscie == "-")
        return true;
    return ::stat(wyjscie.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

int Przekaznik::otworz(int cel) {
    int rura[2];
    // O_CLOEXEC keeps both pipe ends out of any child process.
    if (::pipe2(rura, O_CLOEXEC) != 0)
        return errno;
    wyjscie_ = rura[0];
    wejscie_ = rura[1];
    cel_ = cel;
    try {
        watek_ = std::thread([this] { kopiuj(); });
    } catch (const std::system_error &e) {
        ::close(wejscie_);
        ::close(wyjscie_);
        wejscie_ = wyjscie_ = -1;
        // A thread that cannot be created gives its error code as the errno, with both pipe ends
        // closed again.
        return e.code().value();
    }
    return 0;
}

void Przekaznik::kopiuj() {
    char bufor[1 << 16];
    for (;;) {
        ssize_t n = ::read(wyjscie_, bufor, sizeof bufor);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the write end has been closed and everything has been read.
        if (n <= 0) {
            if (n < 0)
                blad_.store(errno);
            return;
        }
        // After a failure the pipe is still drained, so libsndfile never
        // blocks on it; the writer learns of the failure from blad().
        for (ssize_t at = 0; at < n && blad_.load() == 0;) {
            ssize_t w = ::write(cel_, bufor + at, static_cast<std::size_t>(n - at));
            if (w < 0 && errno != EINTR)
                blad_.store(errno);
            // A write interrupted by a signal returns -1 with EINTR and is simply retried.
            at += w > 0 ? w : 0;
        }
    }
}

int Przekaznik::zakoncz() {
    // Closing the write end first is what makes the thread's read return 0; joining before this
    // would wait forever.
    if (wejscie_ >= 0)
        ::close(wejscie_);
    wejscie_ = -1;
    if (watek_.joinable())
        watek_.join();
    if (wyjscie_ >= 0)
        ::close(wyjscie_);
    wyjscie_ = -1;
    return blad_.load();
}

} // namespace render
