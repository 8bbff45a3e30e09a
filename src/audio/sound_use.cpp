/*
 * Opens sounds from files on an audio device and starts, restarts and fades them. DzwiekiZPlikow
 * groups names by file: dodaj links each file's names in a chain through nastepna_, and otworz,
 * called for each name in order, opens a file's source on its first name and keeps it for the
 * later ones while fewer than kTrzymane are held; past that, the file's remaining sounds are
 * opened at once into gotowe_. Restarty keeps restarts of playing sounds in a queue that wykonaj
 * runs when due.
 */
#include "audio/sound_use.h"

#include <algorithm>

audiere::OutputStreamPtr OtworzDzwiek(audiere::AudioDevice *urzadzenie, const std::string &plik) {
    // The file is opened even without a device, so that a missing or broken
    // one is told all the same; nothing is decoded then.
    audiere::SampleSourcePtr zrodlo(audiere::AdrOpenSampleSource(plik.c_str()));
    return audiere::OutputStreamPtr(audiere::AdrOpenSound(urzadzenie, zrodlo.get(), false));
}

void DzwiekiZPlikow::dodaj(const std::string &plik) {
    // Only a new file gets the next index; nazwa points at the map's key, which stays in place
    // when the unordered_map rehashes.
    auto [it, nowy] = numery_.try_emplace(plik, static_cast<int>(pliki_.size()));
    if (nowy) {
        pliki_.emplace_back();
        pliki_.back().nazwa = &it->first;
    }
    Plik &p = pliki_[it->second];
    const int i = static_cast<int>(plikNazwy_.size());
    plikNazwy_.push_back(it->second);
    nastepna_.push_back(-1);
    // Chains the file's previous name to this one: names 0, 2 and 5 of one file leave nastepna_[0]
    // = 2, nastepna_[2] = 5, nastepna_[5] = -1.
    if (p.ostatnia >= 0)
        nastepna_[p.ostatnia] = i;
    p.ostatnia = i;
}

namespace {

// A reason that lies in the file itself, which its other names would meet again.
bool wPliku(audiere::OpenFailure f) {
    return f != audiere::OpenFailure::TooManySounds && f != audiere::OpenFailure::NoDevice;
}

void ustaw(audiere::OpenFailure powod, const audiere::OpenFailureDetail &d) {
    audiere::setOpenFailure(powod, d.errnum, d.text);
}

} // namespace

void DzwiekiZPlikow::zwolnij(Plik &p) {
    if (p.zrodlo) {
        p.zrodlo = {};
        --trzymane_;
    }
}

void DzwiekiZPlikow::otworzZgory(Plik &p, audiere::SampleSource *zrodlo, int od) {
    // Stops at the first failure that lies in the file, which p.blad then carries to the names
    // left; other outcomes, null or not, are kept for their own name.
    for (int j = od; j >= 0 && p.blad.powod == audiere::OpenFailure::None; j = nastepna_[j]) {
        audiere::OutputStreamPtr d(audiere::AdrOpenSound(urzadzenie_, zrodlo, false));
        const audiere::OpenFailure f = audiere::lastOpenFailure();
        if (!d && wPliku(f))
            p.blad = {f, audiere::lastOpenFailureDetail()};
        else
            gotowe_[j] = {std::move(d), {f, audiere::lastOpenFailureDetail()}};
    }
}

audiere::OutputStreamPtr DzwiekiZPlikow::otworz(int i) {
    Plik &p = pliki_[plikNazwy_[i]];
    audiere::SampleSourcePtr zrodlo = p.zrodlo;
    // The source is opened on the file's first name only; later names take the held p.zrodlo.
    if (!p.otwarty) {
        p.otwarty = true;
        zrodlo = audiere::SampleSourcePtr(audiere::AdrOpenSampleSource(p.nazwa->c_str()));
        if (!zrodlo)
            p.blad = {audiere::lastOpenFailure(), audiere::lastOpenFailureDetail()};
    }
    // A sound opened ahead is handed over with its stored failure, so lastOpenFailure reads as it
    // did when it was opened.
    if (auto it = gotowe_.find(i); it != gotowe_.end()) {
        Gotowy g = std::move(it->second);
        gotowe_.erase(it);
        ustaw(g.blad.powod, g.blad.szczegol);
        return std::move(g.dzwiek);
    }
    audiere::OutputStreamPtr dzwiek;
    Blad wynik = p.blad;
    // A fault already found in the file skips the open and is reported again.
    if (wynik.powod == audiere::OpenFailure::None) {
        dzwiek = audiere::OutputStreamPtr(audiere::AdrOpenSound(urzadzenie_, zrodlo.get(), false));
        wynik = {audiere::lastOpenFailure(), audiere::lastOpenFailureDetail()};
        if (!dzwiek && wPliku(wynik.powod))
            p.blad = wynik;
    }
    const int dalej = nastepna_[i];
    // The source is dropped after the file's last name or a fault in it; otherwise it is held
    // while there is room, and past that the file's later names are opened now, from the source
    // still in hand.
    if (dalej < 0 || p.blad.powod != audiere::OpenFailure::None) {
        zwolnij(p);
    } else if (!p.zrodlo && trzymane_ < kTrzymane) {
        p.zrodlo = zrodlo;
        ++trzymane_;
    } else if (!p.zrodlo) {
        otworzZgory(p, zrodlo.get(), dalej);
    }
    // Set last, since the opens in otworzZgory change lastOpenFailure.
    ustaw(wynik.powod, wynik.szczegol);
    return dzwiek;
}

bool NieDoZagrania(const audiere::OutputStreamPtr &dzwiek) {
    return !dzwiek && audiere::lastOpenFailure() != audiere::OpenFailure::NoDevice;
}

void UstawGlosnosc(audiere::OutputStream *dzwiek, int glosnosc) {
    if (!dzwiek)
        return;
    // glosnosc 7 gives volume 0.7.
    dzwiek->setVolume(static_cast<float>(glosnosc) / 10);
    dzwiek->setRepeat(false);
}

void Wyzwol(audiere::OutputStream *dzwiek, float wzmocnienie) {
    if (!dzwiek)
        return;
    if (wzmocnienie != 1.0f)
        dzwiek->start(wzmocnienie);
    else if (dzwiek->isPlaying())
        dzwiek->reset();
    else
        dzwiek->play();
}

namespace {

// A stopped sound starts: as play does, or at a note's own gain.
void zagraj(audiere::OutputStream *dzwiek, float wzmocnienie) {
    if (wzmocnienie != 1.0f)
        dzwiek->start(wzmocnienie);
    else
        dzwiek->play();
}

} // namespace

bool Wycisz(std::span<const audiere::OutputStreamPtr> dzwieki) {
    bool gralo = false;
    for (const audiere::OutputStreamPtr &d : dzwieki)
        if (d && d->isPlaying()) {
            d->fadeOut(audiere::kQuickFadeMs, audiere::Fade::Quick);
            gralo = true;
        }
    return gralo;
}

void Restarty::wyzwol(audiere::OutputStream *dzwiek, std::int64_t czas, float wzmocnienie) {
    if (!dzwiek)
        return;
    for (Czeka &c : czekajace_)
        if (c.dzwiek == dzwiek) {
            // A restart already waits: it starts the sound anew, as this key asks.
            c.wzmocnienie = wzmocnienie;
            // The new key's note has not been damped yet, so a damper asked for the earlier one is
            // dropped.
            c.tlum = 0;
            return;
        }
    if (dzwiek->isPlaying())
        czekajace_.push_back({czas + kCzekanieNaRestart - prowadzenie_, dzwiek, wzmocnienie});
    else
        zagraj(dzwiek, wzmocnienie);
}

void Restarty::tlum(audiere::OutputStream *dzwiek, int ms) {
    for (Czeka &c : czekajace_)
        if (c.dzwiek == dzwiek) {
            c.tlum = ms;
            return;
        }
    // No restart waits, so the damper comes down on the sound as it plays.
    dzwiek->fadeOut(ms, audiere::Fade::Damper);
}

void Restarty::anuluj(const audiere::OutputStream *dzwiek) {
    std::erase_if(czekajace_, [&](const Czeka &c) { return c.dzwiek == dzwiek; });
}

void Restarty::uruchom(const Czeka &c) {
    if (c.koniecFali)
        zagraj(c.dzwiek, c.wzmocnienie);
    else
        c.dzwiek->restart(c.wzmocnienie, prowadzenie_);
    if (c.tlum > 0)
        c.dzwiek->fadeOut(c.tlum, audiere::Fade::Damper);
}

std::int64_t Restarty::wykonaj(std::int64_t teraz) {
    std::int64_t nastepny = -1;
    for (std::size_t i = 0; i < czekajace_.size();) {
        Czeka &c = czekajace_[i];
        // A sound that ended by itself during the wait has no note to fade:
        // it starts where the wait ends, as it always did.
        if (c.kiedy <= teraz && !c.koniecFali && !c.dzwiek->isPlaying()) {
            c.koniecFali = true;
            // kiedy moves from the fade's start to the wait's end, 1040 to 1050 with prowadzenie_
            // 10, and the test below may run it in the same pass.
            c.kiedy += prowadzenie_;
        }
        if (c.kiedy <= teraz) {
            const Czeka due = c;
            // The entry is copied before erase, and i stays put because the next entry has moved
            // into its place.
            czekajace_.erase(czekajace_.begin() + static_cast<std::ptrdiff_t>(i));
            uruchom(due);
            continue;
        }
        // The earliest of the restarts still waiting.
        nastepny = nastepny < 0 ? c.kiedy : std::min(nastepny, c.kiedy);
        ++i;
    }
    return nastepny;
}
