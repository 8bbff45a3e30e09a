#include "songs/creator.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "formats/datafile.h"
#include "formats/songfile.h"
#include "keys/keycodes.h"
#include "piano/piano.h"
#include "piano/sounds.h"
#include "shell/screen.h"
#include "shell/state.h"
#include "sys/clock.h"
#include "sys/reason.h"
#include "term/terminal.h"
#include "text/tokenizer.h"

namespace {

struct Nagranie {
    std::vector<std::int64_t> pauzy;
    std::vector<std::string> dzwieki;
    int ilosc = 0;
    std::int64_t poczatekOstatniej = 0; // key press that started the last note
    int odKlawisza = -1;                // the first note of this key event, -1: none
    std::int64_t poczatekPrzed = 0;     // poczatekOstatniej before this key event

    // Every key event but an undo starts anew what an undo takes back.
    void klawisz(platform::KeyEvent zdarzenie) {
        if (zdarzenie != platform::KeyEvent::RepeatUndo)
            odKlawisza = -1;
    }
    // The key's last press was its first auto-repeat: its notes go, and the
    // note before them is open again.
    void cofnij() {
        if (odKlawisza < 0)
            return;
        ilosc = odKlawisza;
        poczatekOstatniej = poczatekPrzed;
        if (ilosc > 0)
            pauzy[ilosc - 1] = 0;
        odKlawisza = -1;
    }

    // A note's pause runs from its key press to the press of the next note.
    bool dodaj(const std::string &dzwiek, std::int64_t czas) {
        if (ilosc == kLimitNut)
            return false;
        if (odKlawisza < 0) {
            odKlawisza = ilosc;
            poczatekPrzed = poczatekOstatniej;
        }
        zamknij(czas);
        dzwieki[ilosc] = dzwiek;
        pauzy[ilosc] = 0;
        ++ilosc;
        poczatekOstatniej = czas;
        return true;
    }
    void zamknij(std::int64_t czas) {
        // Past 2^31 - 1 ms (24 days) the player could not read the pause back.
        if (ilosc > 0)
            pauzy[ilosc - 1] = std::min<std::int64_t>(czas - poczatekOstatniej, INT32_MAX);
    }
};

bool powitanie() {
    tk();
    std::cout << "Witaj w kreatorze tworzenia melodii MirvoForBrzdekomat BETA\nTen kreator jest "
                 "dostosowany do wersji 0.3. W przypadku innej wersji,\nsprobój sciągnać nowa "
                 "wersje programu.\nProsze nacisnąć dowolny klawisz aby kontynuować, lub ESC aby "
                 "wyjść z kreatora"
              << std::endl;
    return Klawisz() != kod::kEsc;
}

void przygotuj(Nagranie &n) {
    tk();
    std::cout << "Trwa inicjowanie pauz dynamicznie: ";
    n.pauzy.assign(kLimitNut, 0);
    std::cout << "Zakończone" << std::endl;
    std::cout << "Trwa inicjowanie zapisów dźwiekow dynamicznie : ";
    n.dzwieki.assign(kLimitNut, std::string());
    std::cout << "Zakończone" << std::endl;
    std::cout << "Automatycznie ustawiono limit(WERSJA BETA): " << kLimitNut << std::endl;
    std::cout << "Trwa ładowanie dźwieków..." << std::endl;
}

void ekran(const Nagranie &n, int poziom) {
    tk();
    std::cout << "Ilość dźwięków zagranych: " << n.ilosc << "/" << kLimitNut << "." << std::endl;
    if (n.ilosc == kLimitNut)
        std::cout << "Osiągnięto limit nut! Kolejne dźwięki zabrzmią, ale nie zostaną nagrane."
                  << std::endl;
    std::cout << "Naciśnij ESC by zakończyć!" << std::endl;
    Poziomy(poziom, 0);
    Opis(poziom, 0);
}

void nagrywaj(Nagranie &n, const ZestawDzwiekow &dzwieki) {
    Restarty restarty;
    int poziom = 0;
    for (;;) {
        ekran(n, poziom);
        platform::TimedKey klawisz = KlawiszGry(restarty);
        // The time the key arrived: no Esc wait, no redraw and no restart
        // enters a pause.
        std::int64_t czas = klawisz.timeMs;
        if (klawisz.code == kod::kEsc) {
            n.zamknij(czas);
            return;
        }
        n.klawisz(klawisz.event);
        WspolneKlawisze(
            klawisz, poziom, dzwieki, restarty,
            [&](const std::string &dzwiek) { n.dodaj(dzwiek, czas); }, [&] { n.cofnij(); });
    }
}

// A year the player can read back: a whole signed 32-bit number.
// The same test the song reader makes.
bool rokPoprawny(const std::string &rok) {
    int v = 0;
    return platform::parseInt32(rok, v) == platform::NumberRead::Ok;
}

// Asks for the file name until one comes that may name a file. False when
// input ends.
bool podajNazwe(std::string &plik) {
    for (;;) {
        std::cout << "Podaj nazwę pliku do zapisania(Bez spacji): ";
        if (CzytajSlowo(plik) != Odczyt::Ok)
            return false;
        if (!MaZnakSterujacy(plik))
            return true;
        std::cout << kNazwaZeSterujacymi << std::endl;
    }
}

// Asks the three questions and writes the song, asking for another file name
// while the save fails. False only when input ends first.
bool zapisz(const Nagranie &n) {
    tk();
    std::cout << "Trwa przygotowanie..." << std::endl;
    std::string plik, tytul, rok;
    if (!podajNazwe(plik))
        return false;
    std::cout << "Podaj nazwę utworu(bez spacji): ";
    if (CzytajSlowo(tytul) != Odczyt::Ok)
        return false;
    for (;;) {
        std::cout << "Wpisz rok: " << std::endl;
        if (CzytajSlowo(rok) != Odczyt::Ok)
            return false;
        if (rokPoprawny(rok))
            break;
        std::cout << "Rok musi być liczbą całkowitą!" << std::endl;
    }
    for (;;) {
        std::cout << "Trwa zapisywanie..." << std::endl;
        int powod = 0;
        if (ZapiszUtwor(plik, tytul, rok, n.ilosc, n.dzwieki.data(), n.pauzy.data(), &powod))
            break;
        std::cout << Zawin("Nie udało się zapisać utworu do pliku " + plik +
                           ".tsf! Nagranie jest zachowane, podaj inną nazwę.")
                  << std::endl;
        std::cout << PowodBledu(powod) << std::endl;
        if (!podajNazwe(plik))
            return false;
    }
    std::cout << "Zapisano!" << std::endl;
    Klawisz();
    return true;
}

} // namespace

void Stworz() {
    if (!powitanie())
        return;
    Nagranie n;
    przygotuj(n);
    ZestawDzwiekow dzwieki;
    std::cout << "Program jest gotowy do grania. Proszę nacisnąć dowolny klawisz, aby zacząć "
                 "nagrywać..."
              << std::endl;
    Klawisz();
    nagrywaj(n, dzwieki);
    zapisz(n);
    // The tables go first, the sounds and the device after them.
    n = Nagranie();
}
