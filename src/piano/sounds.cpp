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
        std::cout << Zawin(kBrakUrzadzenia) << std::endl;
        if (std::string s = PowodNieotwarcia(); !s.empty())
            std::cout << Zawin(s) << std::endl;
        CzekajNaKlawisz();
    }
    return urzadzenie;
}

void UstawGlosnosc(audiere::OutputStream *dzwiek) {
    UstawGlosnosc(dzwiek, Glosnosc);
}

void ZglosBrakDzwieku(const std::string &plik) {
    std::cout << "Nieznaleziono dźwięku " << plik << std::endl;
    if (std::string s = PowodNieotwarcia(); !s.empty())
        std::cout << Zawin(s) << std::endl;
}

ZestawDzwiekow::ZestawDzwiekow() : urzadzenie_(OtworzUrzadzenie()) {
    klawisze_.resize(IloscDzwiekow);
    bool brak = false;
    for (int i = 0; i < IloscDzwiekow; ++i) {
        std::cout << "Trwa ładowanie dźwięku " << MapaDzwiekow[i] << "!" << std::endl;
        klawisze_[i] = OtworzDzwiek(urzadzenie_.get(), MapaDzwiekow[i]);
        if (NieDoZagrania(klawisze_[i])) {
            ZglosBrakDzwieku(MapaDzwiekow[i]);
            brak = true;
        }
        UstawGlosnosc(klawisze_[i].get());
    }
    for (int s = 0; s < 4; ++s) {
        if (Klawiszowe[s] == kPustySkrot)
            continue;
        skroty_[s] = OtworzDzwiek(urzadzenie_.get(), Klawiszowe[s]);
        if (NieDoZagrania(skroty_[s])) {
            ZglosBrakDzwieku(Klawiszowe[s]);
            brak = true;
        }
        UstawGlosnosc(skroty_[s].get());
    }
    if (brak)
        CzekajNaKlawisz();
    audiere::awaitOutput(urzadzenie_.get());
}

ZestawDzwiekow::~ZestawDzwiekow() {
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
