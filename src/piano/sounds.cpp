#include "piano/sounds.h"

#include <algorithm>
#include <iostream>

#include "formats/datafile.h"
#include "keys/keycodes.h"
#include "shell/screen.h"
#include "shell/state.h"
#include "sys/clock.h"

namespace {
const char kBrakUrzadzenia[] =
    "Nie udało się otworzyć urządzenia dźwiękowego, dźwięki nie będą słyszalne (wyjście "
    "wybiera zmienna BRZDEKOMAT_OUTPUT=pipewire lub openal, sterownik OpenAL Soft zmienna "
    "ALSOFT_DRIVERS, np. ALSOFT_DRIVERS=pulse)!";
} // namespace

audiere::AudioDevicePtr OtworzUrzadzenie() {
    audiere::AudioDevicePtr urzadzenie(audiere::AdrOpenDevice());
    if (!urzadzenie) {
        std::cout << Zawin(kBrakUrzadzenia) << '\n';
        if (std::string s = PowodNieotwarcia(); !s.empty())
            std::cout << Zawin(s) << '\n';
        CzekajNaKlawisz();
    }
    return urzadzenie;
}

void UstawGlosnosc(audiere::OutputStream *dzwiek) {
    UstawGlosnosc(dzwiek, Glosnosc);
}

void ZglosBrakDzwieku(const std::string &plik) {
    // No flush: each caller waits for a key next, and the read flushes.
    std::cout << "Nieznaleziono dźwięku " << plik << '\n';
    if (std::string s = PowodNieotwarcia(); !s.empty())
        std::cout << Zawin(s) << '\n';
}

ZestawDzwiekow::ZestawDzwiekow() : urzadzenie_(OtworzUrzadzenie()) {
    // Each file once, however many entries and slots name it.
    DzwiekiZPlikow pliki(urzadzenie_.get());
    for (int i = 0; i < IloscDzwiekow; ++i)
        pliki.dodaj(MapaDzwiekow[i]);
    for (int s = 0; s < 4; ++s)
        if (Klawiszowe[s] != kPustySkrot)
            pliki.dodaj(Klawiszowe[s]);
    bool brak = false;
    {
        WierszeLadowania wiersze;
        auto otworz = [&](int numer, const std::string &plik) {
            audiere::OutputStreamPtr dzwiek = pliki.otworz(numer);
            if (NieDoZagrania(dzwiek)) {
                ZglosBrakDzwieku(plik);
                wiersze.po(3);
                brak = true;
            }
            UstawGlosnosc(dzwiek.get());
            return dzwiek;
        };
        klawisze_.resize(IloscDzwiekow);
        tlumikiKlawiszy_.resize(IloscDzwiekow);
        for (int i = 0; i < IloscDzwiekow; ++i) {
            std::cout << "Trwa ładowanie dźwięku " << MapaDzwiekow[i] << "!\n";
            wiersze.po();
            klawisze_[i] = otworz(i, MapaDzwiekow[i]);
            tlumikiKlawiszy_[i] = TlumikDzwieku(MapaDzwiekow[i]);
        }
        int numer = IloscDzwiekow;
        for (int s = 0; s < 4; ++s)
            if (Klawiszowe[s] != kPustySkrot) {
                skroty_[s] = otworz(numer++, Klawiszowe[s]);
                tlumikiSkrotow_[s] = TlumikDzwieku(Klawiszowe[s]);
            }
    }
    if (brak)
        CzekajNaKlawisz();
    audiere::awaitOutput(urzadzenie_.get());
}

bool ZestawDzwiekow::wycisz(bool skroty) const {
    bool gralo = false;
    auto wycisz = [&gralo](audiere::OutputStream *d) {
        if (d && d->isPlaying()) {
            d->fadeOut(audiere::kQuickFadeMs, audiere::Fade::Quick);
            gralo = true;
        }
    };
    for (const audiere::OutputStreamPtr &d : klawisze_)
        wycisz(d.get());
    for (int s = 0; skroty && s < 4; ++s)
        wycisz(skroty_[s].get());
    return gralo;
}

int TlumikDzwieku(const std::string &plik) {
    const DzwiekBanku *d = BankDzwiekow.dzwiek(plik);
    return d ? d->tlumik : 0;
}

// The sounds still ringing fade out first: releasing them would cut them.
ZestawDzwiekow::~ZestawDzwiekow() {
    if (wycisz(true))
        platform::sleepMs(audiere::quietAfterQuickFadeMs(urzadzenie_.get()));
    while (!klawisze_.empty())
        klawisze_.pop_back();
    for (int s = 3; s >= 0; --s)
        skroty_[s] = {};
    urzadzenie_ = {};
}

int SlotStrzalki(int kod) {
    switch (kod) {
    case kod::kStrzalkaWGore:
        return 0;
    case kod::kStrzalkaWLewo:
        return 1;
    case kod::kStrzalkaWDol:
        return 2;
    case kod::kStrzalkaWPrawo:
        return 3;
    default:
        return -1;
    }
}
