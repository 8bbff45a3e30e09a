#include <algorithm>
#include <cerrno>

#include "audio/audio_openal.h"
#include "audio/sound_use.h"
#include "render/mixer.h"
#include "sys/reason.h"

namespace render {

// --- Mixing --------------------------------------------------------------------

bool Mikser::otworz(const Plan &plan, int czestotliwosc, int glosnosc, Blad &blad) {
    plan_ = plan;
    urzadzenie_ = audiere::AudioDevicePtr(audiere::openLoopbackDevice(czestotliwosc));
    if (!urzadzenie_) {
        const std::string szczegol = SzczegolBledu();
        blad = {"", false, "nie można otworzyć miksera" + (szczegol.empty() ? "" : ": " + szczegol),
                1};
        return false;
    }
    std::vector<std::int64_t> ostatni(plan_.dzwieki.size(), -1);
    for (const Nuta &n : plan_.nuty)
        ostatni[n.dzwiek] = n.ramka;
    dlugosc_ = plan_.koniecPauz;
    for (std::size_t j = 0; j < plan_.dzwieki.size(); ++j) {
        const std::string &nazwa = plan_.dzwieki[j];
        // Found beside the song: that path is opened, and named if it fails.
        const bool obok = j < plan_.pliki.size() && plan_.pliki[j] != nazwa;
        const std::string &plik = obok ? plan_.pliki[j] : nazwa;
        dzwieki_.push_back(OtworzDzwiek(urzadzenie_.get(), plik));
        if (!dzwieki_.back()) {
            // The same reason as the screens give; an absent file is said
            // plainly, as the line names where it was looked for.
            const std::string gdzieIndziej = j < plan_.obokUtworu.size() ? plan_.obokUtworu[j] : "";
            const bool brak = audiere::lastOpenFailureDetail().errnum == ENOENT;
            blad = {plik, !obok,
                    "nie można otworzyć dźwięku: " + (brak ? OpisBledu(ENOENT) : SzczegolBledu()),
                    1, gdzieIndziej};
            return false;
        }
        UstawGlosnosc(dzwieki_.back().get(), glosnosc);
        if (ostatni[j] >= 0)
            dlugosc_ = std::max(
                dlugosc_, ostatni[j] + audiere::soundFrames(dzwieki_.back().get(), czestotliwosc));
    }
    pozycja_ = 0;
    nastepna_ = 0;
    return true;
}

int Mikser::dalej(float *out, int n) {
    const std::vector<Nuta> &nuty = plan_.nuty;
    // Notes due now are triggered before the block, so they start at its first frame.
    while (nastepna_ < nuty.size() && nuty[nastepna_].ramka <= pozycja_) {
        Wyzwol(dzwieki_[nuty[nastepna_].dzwiek].get());
        ++nastepna_;
    }
    if (pozycja_ >= dlugosc_)
        return wybrzmij(out, n);
    std::int64_t cel = dlugosc_;
    if (nastepna_ < nuty.size())
        cel = std::min(cel, nuty[nastepna_].ramka);
    int k = static_cast<int>(std::min<std::int64_t>(n, cel - pozycja_));
    if (!audiere::renderLoopback(urzadzenie_.get(), out, k))
        return 0;
    pozycja_ += k;
    return k;
}

// Past the end that the files' lengths give (a resampled sound runs a frame or
// so longer): the sounds ring out while OpenAL still plays them, up to their
// last sample that is not silent.
int Mikser::wybrzmij(float *out, int n) {
    constexpr int kKrok = 16;
    while (ogon_.empty()) {
        bool gra = false;
        for (const auto &d : dzwieki_)
            gra = gra || d->isPlaying();
        if (!gra)
            return 0;
        float blok[2 * kKrok];
        if (!audiere::renderLoopback(urzadzenie_.get(), blok, kKrok))
            return 0;
        int ostatnia = -1;
        for (int f = 0; f < kKrok; ++f)
            if (blok[2 * std::size_t(f)] != 0.0f || blok[2 * std::size_t(f) + 1] != 0.0f)
                ostatnia = f;
        if (ostatnia < 0) {
            cisza_ += kKrok; // silence is kept back until something follows it
            continue;
        }
        ogon_.assign(static_cast<std::size_t>(2 * cisza_), 0.0f);
        ogon_.insert(ogon_.end(), blok, blok + 2 * std::ptrdiff_t(ostatnia + 1));
        cisza_ = kKrok - 1 - ostatnia;
    }
    int k = std::min(n, static_cast<int>(ogon_.size() / 2));
    const std::ptrdiff_t probki = 2 * std::ptrdiff_t(k);
    std::copy(ogon_.begin(), ogon_.begin() + probki, out);
    ogon_.erase(ogon_.begin(), ogon_.begin() + probki);
    pozycja_ += k;
    dlugosc_ = pozycja_;
    return k;
}

} // namespace render
