#include "songs/playback.h"

#include <cstdint>
#include <iostream>
#include <vector>

#include "formats/songfile.h"
#include "keys/keycodes.h"
#include "keys/keyqueue.h"
#include "piano/sounds.h"
#include "shell/screen.h"
#include "sys/clock.h"
#include "sys/reason.h"
#include "term/terminal.h"

Rozne PoliczRozne(const Utwor &u) {
    Rozne r = RozneDzwieki(u.dzwieki);
    int nowe = 0;
    for (std::size_t i = 0; i < r.indeksy.size(); ++i)
        if (r.indeksy[i] == nowe) {
            ++nowe;
            // One flush for the whole count: a song may bring in 100000 names.
            std::cout << "Dodano dźwięk nr" << i + 1 << "!\n";
        }
    std::cout.flush();
    return r;
}

namespace {

// A note found this much later than its time was held up (the program was
// stopped, or stalled): the song goes on from there instead of catching up.
constexpr std::int64_t kZaleglosc = 100;

// Waits for a note's time; false when Esc was pressed meanwhile. Keys other
// than Esc stay for the closing wait.
bool czekaj(std::int64_t &termin) {
    if (platform::takeKeyPress(kod::kEsc, termin))
        return false;
    std::int64_t teraz = platform::nowMs();
    if (teraz - termin > kZaleglosc)
        termin = teraz;
    return true;
}

// Each note starts at the start of playback plus the pauses before it, so the
// time spent printing and triggering never adds up over the song. Esc ends
// the song where it is, as the end mark does.
void grajUtwor(const Utwor &u, const Rozne &r,
               const std::vector<audiere::OutputStreamPtr> &dzwieki) {
    std::int64_t termin = platform::nowMs();
    for (std::size_t i = 0; i < u.dzwieki.size(); ++i) {
        if (!czekaj(termin))
            return;
        std::cout << "Granie dźwięku nr " << r.indeksy[i] << "!\n";
        Wyzwol(dzwieki[r.indeksy[i]].get());
        if (u.pauzy[i] == kKoniecUtworu)
            return;
        termin += u.pauzy[i];
    }
    czekaj(termin);
}

// A song that cannot be played says why and waits, so that the menu does not
// clear the reason away unread.
void nieDoOdtworzenia(const std::string &powod) {
    std::cout << powod << '\n';
    CzekajNaKlawisz();
}

} // namespace

std::string Play(const std::string &plik) {
    Utwor u;
    std::string blad;
    int powod = 0;
    switch (WczytajUtwor(plik, u, blad, &powod)) {
    case Wczytanie::BrakPliku:
        nieDoOdtworzenia(Zawin("Nie można odtworzyć pliku " + plik + "!") + "\n" +
                         PowodBledu(powod));
        return "Can't find file!";
    case Wczytanie::Bledny:
        nieDoOdtworzenia(Zawin("Nie można odtworzyć pliku " + plik + ", " + blad + "!"));
        return "Can't find file!";
    case Wczytanie::Ok:
        break;
    }
    audiere::AudioDevicePtr urzadzenie = OtworzUrzadzenie();
    std::cout << "Trwa zliczanie dźwięków...\n";
    Rozne r = PoliczRozne(u);
    std::vector<audiere::OutputStreamPtr> dzwieki;
    {
        WierszeLadowania wiersze;
        for (const std::string &nazwa : r.nazwy) {
            std::cout << "Trwa generowanie dźwięku " << nazwa << "!\n";
            wiersze.po();
            dzwieki.push_back(OtworzDzwiek(urzadzenie.get(), nazwa));
            if (NieDoZagrania(dzwieki.back())) {
                ZglosBrakDzwieku(nazwa);
                std::cout << "Doinstalowanie odpowiednich pakietów rozwiąże problem!\n";
                Klawisz();
                return "Can't find sound";
            }
            UstawGlosnosc(dzwieki.back().get());
        }
    }
    // A key pressed at once must not find the first note still starting.
    audiere::awaitOutput(urzadzenie.get());
    std::cout << "Naciśnij dowolny przycisk aby zagrać utwór pt. " << u.tytul << "!\n";
    Klawisz();
    tk();
    std::cout << "Utwór: " << u.tytul << ", Rok Wydania: " << u.rok << '\n';
    grajUtwor(u, r, dzwieki);
    u = Utwor();
    r = Rozne();
    dzwieki.clear();
    std::cout << "Koniec!\n";
    CzekajNaKlawisz();
    return "ALL_OK";
}

void PlayPr() {
    tk();
    std::cout << "Podaj nazwę pliku: ";
    // The line end left by the menu's choice.
    std::cin.get();
    std::string nazwa;
    if (CzytajLinie(nazwa) == Odczyt::Koniec)
        return;
    if (MaZnakSterujacy(nazwa)) {
        std::cout << kNazwaZeSterujacymi << '\n';
        CzekajNaKlawisz();
        return;
    }
    Play(PlikUtworu(nazwa));
}
