#include "audio/sound_use.h"

#include <algorithm>

audiere::OutputStreamPtr OtworzDzwiek(audiere::AudioDevice *urzadzenie, const std::string &plik) {
    // The file is opened even without a device, so that a missing or broken
    // one is told all the same; nothing is decoded then.
    audiere::SampleSourcePtr zrodlo(audiere::AdrOpenSampleSource(plik.c_str()));
    return audiere::OutputStreamPtr(audiere::AdrOpenSound(urzadzenie, zrodlo.get(), false));
}

void DzwiekiZPlikow::dodaj(const std::string &plik) {
    auto [it, nowy] = numery_.try_emplace(plik, static_cast<int>(pliki_.size()));
    if (nowy) {
        pliki_.emplace_back();
        pliki_.back().nazwa = &it->first;
    }
    Plik &p = pliki_[it->second];
    const int i = static_cast<int>(plikNazwy_.size());
    plikNazwy_.push_back(it->second);
    nastepna_.push_back(-1);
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
    if (!p.otwarty) {
        p.otwarty = true;
        zrodlo = audiere::SampleSourcePtr(audiere::AdrOpenSampleSource(p.nazwa->c_str()));
        if (!zrodlo)
            p.blad = {audiere::lastOpenFailure(), audiere::lastOpenFailureDetail()};
    }
    if (auto it = gotowe_.find(i); it != gotowe_.end()) {
        Gotowy g = std::move(it->second);
        gotowe_.erase(it);
        ustaw(g.blad.powod, g.blad.szczegol);
        return std::move(g.dzwiek);
    }
    audiere::OutputStreamPtr dzwiek;
    Blad wynik = p.blad;
    if (wynik.powod == audiere::OpenFailure::None) {
        dzwiek = audiere::OutputStreamPtr(audiere::AdrOpenSound(urzadzenie_, zrodlo.get(), false));
        wynik = {audiere::lastOpenFailure(), audiere::lastOpenFailureDetail()};
        if (!dzwiek && wPliku(wynik.powod))
            p.blad = wynik;
    }
    const int dalej = nastepna_[i];
    if (dalej < 0 || p.blad.powod != audiere::OpenFailure::None) {
        zwolnij(p);
    } else if (!p.zrodlo && trzymane_ < kTrzymane) {
        p.zrodlo = zrodlo;
        ++trzymane_;
    } else if (!p.zrodlo) {
        otworzZgory(p, zrodlo.get(), dalej);
    }
    ustaw(wynik.powod, wynik.szczegol);
    return dzwiek;
}

bool NieDoZagrania(const audiere::OutputStreamPtr &dzwiek) {
    return !dzwiek && audiere::lastOpenFailure() != audiere::OpenFailure::NoDevice;
}

void UstawGlosnosc(audiere::OutputStream *dzwiek, int glosnosc) {
    if (!dzwiek)
        return;
    dzwiek->setVolume(static_cast<float>(glosnosc) / 10);
    dzwiek->setRepeat(false);
}

void Wyzwol(audiere::OutputStream *dzwiek) {
    if (!dzwiek)
        return;
    if (dzwiek->isPlaying())
        dzwiek->reset();
    else
        dzwiek->play();
}

void Restarty::wyzwol(audiere::OutputStream *dzwiek, std::int64_t czas) {
    if (!dzwiek)
        return;
    for (const auto &c : czekajace_)
        if (c.second == dzwiek)
            return; // a restart already waits: it starts the sound anew
    if (dzwiek->isPlaying())
        czekajace_.emplace_back(czas + kCzekanieNaRestart, dzwiek);
    else
        dzwiek->play();
}

void Restarty::anuluj(const audiere::OutputStream *dzwiek) {
    std::erase_if(czekajace_, [&](const auto &c) { return c.second == dzwiek; });
}

std::int64_t Restarty::wykonaj(std::int64_t teraz) {
    std::int64_t nastepny = -1;
    for (std::size_t i = 0; i < czekajace_.size();) {
        auto [kiedy, dzwiek] = czekajace_[i];
        if (kiedy <= teraz) {
            czekajace_.erase(czekajace_.begin() + static_cast<std::ptrdiff_t>(i));
            Wyzwol(dzwiek);
            continue;
        }
        nastepny = nastepny < 0 ? kiedy : std::min(nastepny, kiedy);
        ++i;
    }
    return nastepny;
}
