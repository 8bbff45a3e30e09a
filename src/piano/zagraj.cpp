/*
 * Lists the key-map sounds by number and plays the chosen one alone for two seconds on a device
 * opened just for it, until 0 or anything but a number is entered.
 */
#include "piano/zagraj.h"

#include <iostream>

#include "piano/sounds.h"
#include "shell/screen.h"
#include "shell/state.h"
#include "sys/clock.h"

namespace {

void lista() {
    tk();
    std::cout << "Który dźwięk chcesz zagrać: \n";
    for (int i = 0; i < IloscDzwiekow; ++i)
        std::cout << "    " << i + 1 << ". " << MapaDzwiekow[i] << '\n';
    std::cout << "    0. Wyjście\n";
}

// Plays one sound for two seconds at the library's own volume.
void sprobujDzwiek(const std::string &plik) {
    // Each try opens and closes its own device, independent of any sound set.
    audiere::AudioDevicePtr urzadzenie = OtworzUrzadzenie();
    audiere::OutputStreamPtr dzwiek = OtworzDzwiek(urzadzenie.get(), plik);
    if (NieDoZagrania(dzwiek)) {
        ZglosBrakDzwieku(plik);
        CzekajNaKlawisz();
        return;
    }
    if (!dzwiek)
        return; // no device: told already
    audiere::awaitOutput(urzadzenie.get());
    Wyzwol(dzwiek.get());
    platform::sleepMs(2000);
    // The stream is released before its device.
    dzwiek = {};
    urzadzenie = {};
}

} // namespace

void Zagraj() {
    for (;;) {
        lista();
        int wybor = 0;
        // Anything but a number counts as 0.
        if (CzytajLiczbe(wybor) != Odczyt::Ok || wybor == 0)
            return;
        // Negative numbers land here as well.
        if (wybor < 1 || wybor > IloscDzwiekow) {
            std::cout << "Zakres został przekroczony!\n";
            CzekajNaKlawisz();
            continue;
        }
        // Choice 1 is entry 0.
        sprobujDzwiek(MapaDzwiekow[wybor - 1]);
    }
}
