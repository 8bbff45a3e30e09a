#include "audio/sound_use.h"

#include <algorithm>

#include "sys/reason.h"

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
    const int i = static_cast<int>(plikNazwy_.size());
    plikNazwy_.push_back(it->second);
    pliki_[it->second].nazwy.push_back(i);
    dzwieki_.emplace_back();
    powody_.push_back(audiere::OpenFailure::None);
}

namespace {
// A reason that lies in the file itself, which its other names would meet again.
bool wPliku(audiere::OpenFailure f) {
    return f != audiere::OpenFailure::TooManySounds && f != audiere::OpenFailure::NoDevice;
}
} // namespace

void DzwiekiZPlikow::otworzPlik(Plik &p) {
    p.otwarty = true;
    // Released before the next file: one open file at a time, however many.
    audiere::SampleSourcePtr zrodlo(audiere::AdrOpenSampleSource(p.nazwa->c_str()));
    bool zly = !zrodlo;
    for (int i : p.nazwy) {
        if (zly)
            break;
        dzwieki_[i] =
            audiere::OutputStreamPtr(audiere::AdrOpenSound(urzadzenie_, zrodlo.get(), false));
        if (dzwieki_[i])
            continue;
        zly = wPliku(audiere::lastOpenFailure());
        if (!zly) {
            powody_[i] = audiere::lastOpenFailure();
            if (const auto &d = audiere::lastOpenFailureDetail(); d.errnum != 0 || !d.text.empty())
                szczegoly_[i] = d;
        }
    }
    if (zly)
        p.blad = {audiere::lastOpenFailure(), audiere::lastOpenFailureDetail()};
    std::vector<int>().swap(p.nazwy);
}

audiere::OutputStreamPtr DzwiekiZPlikow::otworz(int i) {
    Plik &p = pliki_[plikNazwy_[i]];
    if (!p.otwarty)
        otworzPlik(p);
    audiere::OutputStreamPtr dzwiek = std::move(dzwieki_[i]);
    if (dzwiek) {
        audiere::setOpenFailure(audiere::OpenFailure::None);
    } else if (powody_[i] != audiere::OpenFailure::None) {
        auto it = szczegoly_.find(i);
        audiere::OpenFailureDetail d =
            it != szczegoly_.end() ? it->second : audiere::OpenFailureDetail{};
        audiere::setOpenFailure(powody_[i], d.errnum, d.text);
    } else {
        audiere::setOpenFailure(p.blad.powod, p.blad.szczegol.errnum, p.blad.szczegol.text);
    }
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

std::string SzczegolBledu() {
    const audiere::OpenFailureDetail &d = audiere::lastOpenFailureDetail();
    return d.errnum != 0 ? OpisBledu(d.errnum) : d.text;
}
