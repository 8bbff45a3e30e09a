#include "audio/sound_use.h"

#include <algorithm>

audiere::OutputStreamPtr OtworzDzwiek(audiere::AudioDevice *urzadzenie, const std::string &plik) {
    // The file is opened even without a device, so that a missing or broken
    // one is told all the same; nothing is decoded then.
    audiere::SampleSourcePtr zrodlo(audiere::AdrOpenSampleSource(plik.c_str()));
    return audiere::OutputStreamPtr(audiere::AdrOpenSound(urzadzenie, zrodlo.get(), false));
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
