/*
 * Writes the rendered audio out through libsndfile in one of two ways: into a temporary file that
 * is committed over the target only when complete, or, for a stream, through a Przekaznik pipe
 * whose thread copies the bytes on to the target descriptor. otworz chooses the way and opens the
 * SNDFILE on the resulting descriptor, zapisz converts and writes blocks, and zakoncz closes
 * libsndfile before it commits the file or drains the relay. Every failure passes through
 * nieZapisany or otworz's lambda, which fill the Blad and call porzuc, and the destructor calls
 * porzuc as well. ZapiszBajty handles outputs whose bytes already exist whole.
 */
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "render/outfile.h"
#include "sys/io.h"
#include "sys/reason.h"

namespace render {
namespace {

// Only EPIPE gets its own wording; every other errno goes to OpisBledu.
std::string opis(int e) {
    // The reader of the pipe has gone (a shell that ignores SIGPIPE passes that on).
    return e == EPIPE ? "odbiorca zamknął potok" : OpisBledu(e);
}

// Callers zero errno just before the libsndfile call, so a nonzero errno here was raised by that
// call and is preferred; otherwise libsndfile's own message for f is used.
std::string bladZapisu(SNDFILE *f) {
    if (errno != 0)
        return opis(errno);
    return sf_strerror(f);
}

} // namespace

// Returns the write end of the relay's pipe, which libsndfile then writes to, or -1 with blad set.
// "-" duplicates standard output; a named target is opened without O_CREAT or O_TRUNC and must
// still be a FIFO or character device.
int PlikWyjsciowy::otworzStrumien(const std::string &sciezka, Blad &blad) {
    // Only fills blad; if cel_ was already opened, the caller's porzuc closes it.
    auto nie = [&](const std::string &powod, int status) {
        blad = {sciezka, false, powod, status};
        return -1;
    };
    // Neither created nor emptied: what is there now is what gets written to.
    cel_ = sciezka == "-" ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                          : ::open(sciezka.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    // fstat on the open descriptor checks the object actually opened, not whatever the name points
    // to now.
    struct stat st {};
    if (cel_ < 0 || ::fstat(cel_, &st) != 0)
        return nie("nie można otworzyć do zapisu: " + OpisBledu(errno), 1);
    if (sciezka != "-" && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode))
        return nie("nie można otworzyć do zapisu: to już nie potok ani urządzenie", 1);
    // A terminal gets status 2, the usage status, rather than 1.
    if (::isatty(cel_))
        return nie("to terminal; zapisz dźwięk do pliku albo potoku", 2);
    // On success cel_ stays open as the relay's target until zakoncz or porzuc closes it.
    if (int e = przekaznik_.otworz(cel_))
        return nie("nie można otworzyć do zapisu: " + OpisBledu(e), 1);
    return przekaznik_.wejscie();
}

bool PlikWyjsciowy::otworz(const std::string &sciezka, bool strumien, const Format &format,
                           int czestotliwosc, Blad &blad) {
    auto nie = [&](const std::string &powod) {
        blad = {sciezka, false, "nie można utworzyć pliku: " + powod, 1};
        porzuc();
        return false;
    };
    sciezka_ = sciezka;
    strumien_ = strumien;
    int fd = -1;
    if (strumien) {
        // A failed stream open closes whatever otworzStrumien got as far as opening.
        if ((fd = otworzStrumien(sciezka, blad)) < 0) {
            porzuc();
            return false;
        }
    } else if (int e = plik_.create(sciezka)) {
        // Known at once, not after the whole render: a name that must not be
        // replaced is refused here. A link stays a link, as with a plain create.
        return nie(OpisBledu(e));
    } else {
        fd = plik_.fd();
    }
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = czestotliwosc;
    info.format = format.sf;
    errno = 0;
    // SF_FALSE leaves fd open after sf_close: for a stream it is the relay's pipe end, which
    // przekaznik_.zakoncz closes.
    SNDFILE *f = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!f)
        return nie(std::string("libsndfile: ") + sf_strerror(nullptr));
    sf_ = f;
    // Picks, for every later zapisz, whether shorts or floats are handed to libsndfile.
    pcm16_ = (format.sf & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    // Lossy encoders take floats; should one convert, it clips instead of wrapping.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

// Always returns false, so that callers can return its result directly; porzuc drops the partial
// output.
bool PlikWyjsciowy::nieZapisany(const std::string &powod, Blad &blad) {
    blad = {sciezka_, false, "nie można zapisać pliku: " + powod, 1};
    porzuc();
    return false;
}

// n counts frames, so ramki holds 2*n interleaved floats. They are converted in chunks of 2048
// frames in stack buffers.
bool PlikWyjsciowy::zapisz(const float *ramki, int n, Blad &blad) {
    auto *f = static_cast<SNDFILE *>(sf_);
    constexpr int kKawalek = 2048;
    float wartosci[2 * kKawalek];
    short probki[2 * kKawalek];
    for (int at = 0; at < n;) {
        int k = std::min(n - at, kKawalek);
        // Clipped here for every format alike (lossy encoders take floats as
        // they come); 16-bit samples are rounded here too, so that every
        // lossless format holds the same samples: a 16-bit sound file at
        // volume 10 comes out bit for bit.
        for (int i = 0; i < 2 * k; ++i) {
            float v = ramki[2 * at + i];
            // v != v holds only for NaN, which becomes silence; std::clamp would pass a NaN
            // through unchanged.
            wartosci[i] = v != v ? 0.0f : std::clamp(v, -1.0f, 1.0f);
            // Example: 1.0 scales to 32768, one past the short range, so the clamp gives 32767,
            // while -1.0 gives exactly -32768.
            probki[i] =
                static_cast<short>(std::clamp(std::lrint(wartosci[i] * 32768.0f), -32768L, 32767L));
        }
        // Cleared so that bladZapisu can tell an errno raised by this write from a stale one.
        errno = 0;
        sf_count_t zapisane =
            pcm16_ ? sf_writef_short(f, probki, k) : sf_writef_float(f, wartosci, k);
        if (zapisane != k)
            return nieZapisany(bladZapisu(f), blad);
        // The copy thread may already have failed, for example because the reader went away.
        // Checking after each chunk stops the render there instead of rendering the rest only for
        // it to be drained.
        if (int e = strumien_ ? przekaznik_.blad() : 0)
            return nieZapisany(opis(e), blad);
        at += k;
    }
    return true;
}

bool PlikWyjsciowy::zakoncz(Blad &blad) {
    auto *f = static_cast<SNDFILE *>(sf_);
    // Cleared before sf_close so that porzuc, reached through nieZapisany, does not close it a
    // second time.
    sf_ = nullptr;
    errno = 0;
    if (sf_close(f) != 0)
        return nieZapisany(bladZapisu(nullptr), blad);
    int e = 0;
    // Stream: close the pipe and wait until the thread has copied the rest, then close the target.
    // The first errno seen is the one reported.
    if (strumien_) {
        e = przekaznik_.zakoncz();
        if (::close(cel_) != 0 && e == 0)
            e = errno;
        cel_ = -1;
    } else {
        // File: commit puts the finished temporary file in place of the output.
        e = plik_.commit();
    }
    // True when e is 0; otherwise nieZapisany fills blad and returns false.
    return e == 0 || nieZapisany(opis(e), blad);
}

// Each handle is reset after it is released, so a later call, such as the destructor's after a
// failure, finds nothing left to close.
void PlikWyjsciowy::porzuc() {
    if (sf_)
        sf_close(static_cast<SNDFILE *>(sf_));
    sf_ = nullptr;
    // The relay is finished before cel_ is closed, so its thread has stopped writing to the target
    // before that descriptor goes.
    przekaznik_.zakoncz();
    if (cel_ >= 0)
        ::close(cel_);
    cel_ = -1;
    plik_.abandon();
}

PlikWyjsciowy::~PlikWyjsciowy() {
    porzuc();
}

// stat follows links, so a link to the same file counts as the same. A path that fails to stat,
// such as an output that does not exist yet, gives false.
bool TenSamPlik(const std::string &a, const std::string &b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The same two output ways without libsndfile or a relay. A regular file goes through
// writeFileAtomically; a stream is opened as in otworzStrumien and written directly.
bool ZapiszBajty(const std::string &sciezka, bool strumien, const std::string &bajty, Blad &blad) {
    int e = 0;
    if (!strumien) {
        if (platform::writeFileAtomically(sciezka, bajty, &e))
            return true;
        blad = {sciezka, false, "nie można zapisać pliku: " + OpisBledu(e), 1};
        return false;
    }
    const int fd = sciezka == "-" ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                                  : ::open(sciezka.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        blad = {sciezka, false, "nie można otworzyć do zapisu: " + OpisBledu(errno), 1};
        return false;
    }
    if (::isatty(fd)) {
        ::close(fd);
        blad = {sciezka, false, "to terminal; zapisz do pliku albo potoku", 2};
        return false;
    }
    if (!platform::writeAll(fd, bajty.data(), bajty.size()))
        e = errno;
    // close's errno is kept only when the write succeeded, so the first failure is the one
    // reported.
    if (::close(fd) != 0 && e == 0)
        e = errno;
    if (e == 0)
        return true;
    blad = {sciezka, false, "nie można zapisać pliku: " + opis(e), 1};
    return false;
}

} // namespace render
