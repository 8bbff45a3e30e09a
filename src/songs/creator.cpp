#include "songs/creator.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <iostream>
#include <string>
#include <unordered_map>
#include <utility>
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
#include "sys/signals.h"
#include "term/terminal.h"
#include "text/charset.h"
#include "text/tokenizer.h"

namespace {

struct Nagranie {
    std::vector<std::int64_t> pauzy;
    std::vector<std::string> dzwieki;
    std::vector<std::int64_t> poczatki;                 // when each note's key came
    std::vector<DotykNuty> dotyk;                       // how long each was held, how hard struck
    std::vector<std::pair<std::int64_t, bool>> pedal;   // when it went down or up
    std::vector<int> nowe;                              // the notes of the key event under way
    std::unordered_map<int, std::vector<int>> trzymane; // key -> its notes, while it is down
    int ilosc = 0;
    std::int64_t poczatekOstatniej = 0; // key press that started the last note
    bool trwa = true;                   // recording: the last pause runs on
    std::string tytul, rok;             // the answers given so far
    int odKlawisza = -1;                // the first note of this key event, -1: none
    std::int64_t poczatekPrzed = 0;     // poczatekOstatniej before this key event

    // Every key event but an undo starts anew what an undo takes back.
    void klawisz(platform::KeyEvent zdarzenie) {
        if (zdarzenie != platform::KeyEvent::RepeatUndo)
            odKlawisza = -1;
        nowe.clear();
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
    bool dodaj(const std::string &dzwiek, std::int64_t czas, int predkosc = kBezPredkosci) {
        if (ilosc == kLimitNut)
            return false;
        if (odKlawisza < 0) {
            odKlawisza = ilosc;
            poczatekPrzed = poczatekOstatniej;
        }
        zamknij(czas);
        dzwieki[ilosc] = dzwiek;
        pauzy[ilosc] = 0;
        poczatki[ilosc] = czas;
        dotyk[ilosc] = {kNieznanaDlugosc, predkosc};
        nowe.push_back(ilosc);
        ++ilosc;
        poczatekOstatniej = czas;
        return true;
    }
    // A key went down: the notes it started are held until it is let go.
    void wcisniety(int klucz) {
        trzymane[klucz] = std::move(nowe);
        nowe.clear();
    }
    void puszczony(int klucz, std::int64_t czas) {
        auto it = trzymane.find(klucz);
        if (it == trzymane.end())
            return;
        for (int i : it->second)
            if (i < ilosc)
                dotyk[i].trzymana =
                    static_cast<int>(std::clamp<std::int64_t>(czas - poczatki[i], 0, INT32_MAX));
        trzymane.erase(it);
    }
    // The touch as the song keeps it: pedal times from the first note, where
    // playback starts (a pedal pressed before it is down from the start).
    Dotyk zapisDotyku() const {
        Dotyk d;
        d.nuty.assign(dotyk.begin(), dotyk.begin() + ilosc);
        for (const auto &[czas, wcisniety] : pedal)
            if (ilosc > 0)
                d.pedal.push_back(
                    {static_cast<int>(std::clamp<std::int64_t>(czas - poczatki[0], 0, INT32_MAX)),
                     wcisniety});
        return d;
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
                 "wyjść z kreatora\n";
    return Klawisz() != kod::kEsc;
}

void przygotuj(Nagranie &n) {
    tk();
    std::cout << "Trwa inicjowanie pauz dynamicznie: ";
    n.pauzy.assign(kLimitNut, 0);
    std::cout << "Zakończone\n";
    std::cout << "Trwa inicjowanie zapisów dźwiekow dynamicznie : ";
    n.dzwieki.assign(kLimitNut, std::string());
    n.poczatki.assign(kLimitNut, 0);
    n.dotyk.assign(kLimitNut, DotykNuty());
    std::cout << "Zakończone\n";
    std::cout << "Automatycznie ustawiono limit(WERSJA BETA): " << kLimitNut << '\n';
    std::cout << "Trwa ładowanie dźwieków...\n";
    std::cout.flush(); // seen while the device opens and the sounds load
}

void ekran(const Nagranie &n, int poziom) {
    tk();
    std::cout << "Ilość dźwięków zagranych: " << n.ilosc << "/" << kLimitNut << ".\n";
    if (n.ilosc == kLimitNut)
        std::cout << "Osiągnięto limit nut! Kolejne dźwięki zabrzmią, ale nie zostaną nagrane.\n";
    std::cout << "Naciśnij ESC by zakończyć!\n";
    LiniaMidi();
    Poziomy(poziom, 0);
    Opis(poziom, 0);
}

void nagrywaj(Nagranie &n, const ZestawDzwiekow &dzwieki) {
    Gra gra(dzwieki);
    std::int64_t czas = 0;
    gra.zagrano = [&](const std::string &dzwiek, int predkosc) { n.dodaj(dzwiek, czas, predkosc); };
    gra.cofnij = [&] { n.cofnij(); };
    gra.puszczono = [&](int klucz, std::int64_t kiedy) { n.puszczony(klucz, kiedy); };
    gra.pedal = [&](bool wcisniety, std::int64_t kiedy) { n.pedal.emplace_back(kiedy, wcisniety); };
    int poziom = 0;
    for (;;) {
        ekran(n, poziom);
        platform::TimedKey klawisz = NastepnyKlawisz(gra);
        // The time the key arrived: no Esc wait, no redraw and no restart
        // enters a pause.
        czas = klawisz.timeMs;
        if (klawisz.code == kod::kEsc) {
            n.zamknij(czas);
            n.trwa = false;
            return;
        }
        n.klawisz(klawisz.event);
        const bool wcisniety = klawisz.event == platform::KeyEvent::Press;
        WspolneKlawisze(klawisz, poziom, gra);
        if (wcisniety && gra.klucz >= 0)
            n.wcisniety(gra.klucz);
    }
}

// A year the player can read back: a whole signed 32-bit number.
// The same test the song reader makes.
bool rokPoprawny(const std::string &rok) {
    int v = 0;
    return platform::parseInt32(rok, v) == platform::NumberRead::Ok;
}

// The take held and not saved, for a save at the end of input.
Nagranie *niezapisane = nullptr;

enum class Odpowiedz { Ok, Wyrzuc, Koniec };

// One word answering a question of the save. Ctrl-D typed on a terminal asks
// whether to throw the take away: t does, any other key asks the question
// again. Koniec when input has ended for good.
Odpowiedz odpowiedz(const char *pytanie, bool koniecLinii, std::string &slowo) {
    for (;;) {
        std::cout << pytanie;
        if (koniecLinii)
            std::cout << '\n';
        if (CzytajSlowo(slowo) == Odczyt::Ok) {
            if (std::cin.eof())
                WznowPoCtrlD(); // a word ended by Ctrl-D: the next question waits
            return Odpowiedz::Ok;
        }
        if (!WznowPoCtrlD())
            return Odpowiedz::Koniec;
        if (!koniecLinii)
            std::cout << "\n"; // Ctrl-D leaves the cursor after the prompt
        std::cout << "Wyrzucić nagranie? (t/n)\n";
        const int klawisz = Klawisz();
        if (klawisz == 't' || klawisz == 'T')
            return Odpowiedz::Wyrzuc;
    }
}

// Asks for the file name until one comes that may name a file.
Odpowiedz podajNazwe(std::string &plik) {
    for (;;) {
        Odpowiedz o = odpowiedz("Podaj nazwę pliku do zapisania(Bez spacji): ", false, plik);
        if (o != Odpowiedz::Ok || !MaZnakSterujacy(plik))
            return o;
        std::cout << kNazwaZeSterujacymi << '\n';
    }
}

Odpowiedz podajRok(std::string &rok) {
    for (;;) {
        std::string slowo;
        Odpowiedz o = odpowiedz("Wpisz rok: ", true, slowo);
        if (o != Odpowiedz::Ok)
            return o;
        if (rokPoprawny(slowo)) {
            rok = slowo;
            return o;
        }
        std::cout << "Rok musi być liczbą całkowitą!\n";
    }
}

// The three answers, each asked only once the one before it came.
Odpowiedz pytania(Nagranie &n, std::string &plik) {
    Odpowiedz o = podajNazwe(plik);
    if (o == Odpowiedz::Ok)
        o = odpowiedz("Podaj nazwę utworu(bez spacji): ", false, n.tytul);
    if (o == Odpowiedz::Ok)
        o = podajRok(n.rok);
    return o;
}

// Asks the three questions and writes the song, asking for another file name
// while the save fails. The name is the song's with or without its .tsf.
Odpowiedz zapisz(Nagranie &n) {
    tk();
    std::cout << "Trwa przygotowanie...\n";
    std::string plik;
    if (Odpowiedz o = pytania(n, plik); o != Odpowiedz::Ok)
        return o;
    std::string kopia; // where the song it replaced went
    for (;;) {
        std::cout << "Trwa zapisywanie...\n";
        std::cout.flush(); // seen while the file is written
        const std::string nazwa = NazwaUtworu(plik);
        const Dotyk dotyk = n.zapisDotyku();
        const platform::SaveKeepingOld z = ZapiszUtworZKopia(
            nazwa, n.tytul, n.rok, n.ilosc, n.dzwieki.data(), n.pauzy.data(), &dotyk);
        if (z.error == 0) {
            kopia = z.backup;
            break;
        }
        if (z.backupFailed)
            std::cout << Zawin("Nie udało się zachować poprzedniej wersji pliku " + nazwa +
                               ".tsf jako " +
                               platform::fullPathToShow(platform::pathToShow(z.backup)) +
                               ", więc nie został on zastąpiony! Nagranie jest zachowane, podaj "
                               "inną nazwę.")
                      << '\n';
        else
            std::cout << Zawin("Nie udało się zapisać utworu do pliku " + nazwa +
                               ".tsf! Nagranie jest zachowane, podaj inną nazwę.")
                      << '\n';
        std::cout << PowodBledu(z.error) << '\n';
        if (Odpowiedz o = podajNazwe(plik); o != Odpowiedz::Ok)
            return o;
    }
    std::cout << "Zapisano!\n";
    std::cout << "Ścieżka pliku: " << platform::fullPathToShow(NazwaUtworu(plik) + ".tsf") << '\n';
    if (!kopia.empty())
        std::cout << "Poprzednią wersję zachowano w pliku: "
                  << platform::fullPathToShow(platform::pathToShow(kopia)) << '\n';
    Klawisz();
    return Odpowiedz::Ok;
}

} // namespace

void Stworz() {
    if (!powitanie())
        return;
    Nagranie n;
    przygotuj(n);
    ZestawDzwiekow dzwieki;
    std::cout << "Program jest gotowy do grania. Proszę nacisnąć dowolny klawisz, aby zacząć "
                 "nagrywać...\n";
    Klawisz();
    niezapisane = &n;
    // A hang-up waits until the take is saved: the terminal's reads fail
    // first, and that end saves it under a recovery name.
    platform::holdHangup(true);
    nagrywaj(n, dzwieki);
    // Saved, or thrown away by the user's word; nothing else loses it.
    if (zapisz(n) == Odpowiedz::Koniec)
        ZapiszNagranieAwaryjnie();
    niezapisane = nullptr;
    platform::holdHangup(false);
    // The tables go first, the sounds and the device after them.
    n = Nagranie();
}

std::string ZapiszNagranieAwaryjnie() {
    if (!niezapisane)
        return {};
    Nagranie &n = *niezapisane;
    niezapisane = nullptr; // saved once
    if (n.ilosc == 0)
        return {}; // nothing was recorded, nothing is lost
    if (n.trwa)
        n.zamknij(platform::nowMs());
    const std::time_t teraz = std::time(nullptr);
    std::tm czas{};
    localtime_r(&teraz, &czas);
    char nazwa[64];
    std::strftime(nazwa, sizeof nazwa, "nagranie-%Y%m%d-%H%M%S", &czas);
    const std::string tytul = n.tytul.empty() ? "Nagranie" : n.tytul;
    const std::string rok = n.rok.empty() ? std::to_string(czas.tm_year + 1900) : n.rok;
    int powod = 0;
    const Dotyk dotyk = n.zapisDotyku();
    const std::string plik = ZapiszUtworJakoNowy(nazwa, tytul, rok, n.ilosc, n.dzwieki.data(),
                                                 n.pauzy.data(), &powod, &dotyk);
    if (plik.empty()) {
        PowiedzNaKoniec("Nie udało się zachować niezapisanego nagrania!");
        PowiedzNaKoniec(PowodBledu(powod));
        return {};
    }
    std::string sciezka = platform::fullPathToShow(plik);
    PowiedzNaKoniec("Niezapisane nagranie zachowano w pliku: " + sciezka);
    return sciezka;
}
