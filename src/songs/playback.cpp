#include "songs/playback.h"

#include <cstdint>
#include <iostream>
#include <vector>

#include "audio/touch.h"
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

// Each moment comes at the start of playback plus its time in the song, so
// the time spent printing and triggering never adds up over the song. Notes
// start at their velocity, and their dampers come down where their keys were
// let go, unless the pedal holds them, as the song's touch says. Esc ends the
// song where it is, as the end mark does.
void grajUtwor(const Utwor &u, const Rozne &r,
               const std::vector<audiere::OutputStreamPtr> &dzwieki) {
    const Przebieg p = PrzebiegUtworu(u);
    Tlumiki tlumiki;
    std::vector<int> numery(u.dzwieki.size(), 0); // each note's number with the dampers
    std::int64_t poczatek = platform::nowMs();    // where the song's time 0 lies
    auto czekajDo = [&](std::int64_t ms) {
        std::int64_t termin = poczatek + ms;
        bool dalej = czekaj(termin);
        poczatek = termin - ms;
        return dalej;
    };
    for (const Chwila &c : p.chwile) {
        if (!czekajDo(c.ms))
            return;
        audiere::OutputStream *d =
            c.rodzaj == Chwila::Pedal ? nullptr : dzwieki[r.indeksy[c.nuta]].get();
        switch (c.rodzaj) {
        case Chwila::Pedal:
            tlumiki.pedal(c.wcisniety);
            break;
        case Chwila::Puszczenie:
            tlumiki.puszczona(d, numery[c.nuta]);
            break;
        case Chwila::Start: {
            std::cout << "Granie dźwięku nr " << r.indeksy[c.nuta] << "!\n";
            const std::size_t i = static_cast<std::size_t>(c.nuta);
            Wyzwol(d, WzmocnienieNuty(i < u.dotyk.nuty.size() ? u.dotyk.nuty[i].predkosc : 0));
            numery[i] = tlumiki.zagrana(d, TlumikDzwieku(r.nazwy[r.indeksy[c.nuta]]));
            break;
        }
        }
    }
    if (!p.koniecUtworu)
        czekajDo(p.koniec);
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
    if (!u.pominietyDotyk.empty())
        std::cout << Zawin("Pominięto zapis dotyku w pliku " + plik + " (" + u.pominietyDotyk +
                           "): nuty zabrzmią do końca, z pełną siłą.")
                  << '\n';
    std::cout << "Naciśnij dowolny przycisk aby zagrać utwór pt. " << u.tytul << "!\n";
    Klawisz();
    tk();
    std::cout << "Utwór: " << u.tytul << ", Rok Wydania: " << u.rok << '\n';
    grajUtwor(u, r, dzwieki);
    u = Utwor();
    r = Rozne();
    // What still rings fades out: releasing it would cut it.
    if (Wycisz(dzwieki))
        platform::sleepMs(audiere::quietAfterQuickFadeMs(urzadzenie.get()));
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
