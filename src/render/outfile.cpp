#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sndfile.h>

#include "render/outfile.h"
#include "sys/reason.h"

namespace render {
namespace {

std::string bladZapisu(SNDFILE *f) {
    if (errno != 0)
        return OpisBledu(errno);
    return sf_strerror(f);
}

} // namespace

bool PlikWyjsciowy::otworz(const std::string &sciezka, const Format &format, int czestotliwosc,
                           Blad &blad) {
    auto nie = [&](const std::string &powod) {
        blad = {sciezka, false, "nie można utworzyć pliku: " + powod, 1};
        porzuc();
        return false;
    };
    // Known at once, not after the whole render: a name that must not be
    // replaced is refused here. A link stays a link, as with a plain create.
    if (int e = plik_.create(sciezka))
        return nie(OpisBledu(e));
    sciezka_ = sciezka;
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = czestotliwosc;
    info.format = format.sf;
    errno = 0;
    SNDFILE *f = sf_open_fd(plik_.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!f)
        return nie(std::string("libsndfile: ") + sf_strerror(nullptr));
    sf_ = f;
    pcm16_ = (format.sf & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    // Lossy encoders take floats; should one convert, it clips instead of wrapping.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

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
            wartosci[i] = v != v ? 0.0f : std::clamp(v, -1.0f, 1.0f);
            probki[i] =
                static_cast<short>(std::clamp(std::lrint(wartosci[i] * 32768.0f), -32768L, 32767L));
        }
        errno = 0;
        sf_count_t zapisane =
            pcm16_ ? sf_writef_short(f, probki, k) : sf_writef_float(f, wartosci, k);
        if (zapisane != k) {
            blad = {sciezka_, false, "nie można zapisać pliku: " + bladZapisu(f), 1};
            porzuc();
            return false;
        }
        at += k;
    }
    return true;
}

bool PlikWyjsciowy::zakoncz(Blad &blad) {
    auto *f = static_cast<SNDFILE *>(sf_);
    sf_ = nullptr;
    errno = 0;
    std::string powod;
    if (sf_close(f) != 0)
        powod = bladZapisu(nullptr);
    else if (int e = plik_.commit())
        powod = OpisBledu(e);
    if (powod.empty())
        return true;
    blad = {sciezka_, false, "nie można zapisać pliku: " + powod, 1};
    porzuc();
    return false;
}

void PlikWyjsciowy::porzuc() {
    if (sf_)
        sf_close(static_cast<SNDFILE *>(sf_));
    sf_ = nullptr;
    plik_.abandon();
}

PlikWyjsciowy::~PlikWyjsciowy() {
    porzuc();
}

} // namespace render
