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
    czestotliwosc_ = czestotliwosc;
    krok_ = audiere::fadeStep(czestotliwosc);
    numery_.assign(plan_.chwile.size(), 0);
    tlumiki_ = Tlumiki();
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
        dlugosc_ = std::max(
            dlugosc_, koniecDzwieku(j, audiere::soundFrames(dzwieki_.back().get(), czestotliwosc)));
    }
    pozycja_ = 0;
    nastepna_ = 0;
    return true;
}

// Where sound j falls silent: its last note's end, or where that note's
// damper has come down (the pedal holding it up until it rises), whichever
// comes first; -1 for a sound no note plays.
std::int64_t Mikser::koniecDzwieku(std::size_t j, std::int64_t dlugosc) const {
    std::int64_t start = -1, puszczona = -1;
    int nuta = -1;
    bool pedal = false;
    for (const Moment &m : plan_.chwile) {
        if (m.rodzaj == Chwila::Pedal) {
            pedal = m.wcisniety;
            if (!pedal && puszczona == INT64_MAX)
                puszczona = m.ramka;
        } else if (static_cast<std::size_t>(m.dzwiek) == j && m.rodzaj == Chwila::Start) {
            start = m.ramka;
            nuta = m.nuta;
            puszczona = -1;
        } else if (static_cast<std::size_t>(m.dzwiek) == j && m.nuta == nuta) {
            puszczona = pedal ? INT64_MAX : m.ramka;
        }
    }
    if (start < 0)
        return -1;
    std::int64_t koniec = start + dlugosc;
    if (plan_.tlumiki[j] > 0 && puszczona >= 0 && puszczona != INT64_MAX)
        koniec =
            std::min(koniec, puszczona + audiere::fadeFrames(plan_.tlumiki[j], czestotliwosc_));
    return koniec;
}

// A moment due now comes before the block, so that it acts from its first frame.
void Mikser::chwila(const Moment &m) {
    audiere::OutputStream *d = m.rodzaj == Chwila::Pedal ? nullptr : dzwieki_[m.dzwiek].get();
    switch (m.rodzaj) {
    case Chwila::Pedal:
        tlumiki_.pedal(m.wcisniety);
        break;
    case Chwila::Puszczenie:
        tlumiki_.puszczona(d, numery_[static_cast<std::size_t>(m.nuta)]);
        break;
    case Chwila::Start:
        Wyzwol(d, m.wzmocnienie);
        numery_[static_cast<std::size_t>(m.nuta)] = tlumiki_.zagrana(d, plan_.tlumiki[m.dzwiek]);
        break;
    }
}

int Mikser::dalej(float *out, int n) {
    const std::vector<Moment> &chwile = plan_.chwile;
    while (nastepna_ < chwile.size() && chwile[nastepna_].ramka <= pozycja_)
        chwila(chwile[nastepna_++]);
    if (pozycja_ >= dlugosc_)
        return wybrzmij(out, n);
    std::int64_t cel = dlugosc_;
    if (nastepna_ < chwile.size())
        cel = std::min(cel, chwile[nastepna_].ramka);
    // A block ends on a fade's point, as playback's do, so that a fade under
    // way is the same to the sample in both.
    if (std::int64_t punkt = (pozycja_ + n) / krok_ * krok_; punkt > pozycja_)
        cel = std::min(cel, punkt);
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
