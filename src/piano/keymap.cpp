/*
 * Loads the start-up data files into the program's global tables, printing a line for each step.
 * KeysInit reads Keys.tdf through CzytajKeys and fills three parallel arrays indexed by entry:
 * file name, key and level. A file that cannot be read, or has no usable count, ends the program
 * through zakonczStart. LevelsInit fills the level names and descriptions from Levels.tdf, and
 * BankInit fills BankDzwiekow; each returns 0 and leaves its globals untouched when its file is
 * absent or unusable. Entries after a parse error are dropped, and the complete ones before it are
 * kept.
 */
#include "piano/keymap.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "formats/datafile.h"
#include "shell/screen.h"
#include "shell/state.h"
#include "sys/clock.h"
#include "sys/files.h"
#include "sys/reason.h"
#include "term/terminal.h"
#include "text/tokenizer.h"

namespace {

// The fatal end of start-up: its message on the user's own screen, where it
// stays after the end, with the lines the shutdown would have said after its
// own (where the demo is), and a failure's exit status.
[[noreturn]] void zakonczStart(const std::string &komunikat) {
    // The full screen is left first, so the message lands on the screen that stays visible after
    // the program ends.
    platform::leaveFullScreen();
    std::cout << komunikat;
    for (const std::string &linia : LinieNaKoniec())
        std::cout << linia << '\n';
    std::cout << std::flush;
    platform::sleepMs(1000);
    std::exit(1);
}

template <class T> T *tabela(const std::vector<T> &v) {
    // The caller owns the new[] array; an empty vector still gives a valid zero-length array.
    T *t = new T[v.size()];
    for (std::size_t i = 0; i < v.size(); ++i)
        t[i] = v[i];
    return t;
}

// The loading lines of the entries and what follows them, a screenful of
// lines at a time; returns the number of complete entries.
int wypiszWpisy(const OdczytKeys &k) {
    std::cout << "Wczytano ilość dźwięków!\n";
    std::cout << "Zaalokowano pamięć dla nazw plików ze dźwiękami!\n";
    std::cout << "Zaalokowano pamięć dla klawiszy!\n";
    std::cout << "Zaalokowano pamięć dla numerów poziomów!\n";
    WierszeLadowania wiersze;
    // pola is how many fields of an entry were read: 3 for a complete one, fewer for the one cut
    // short. With pola 2, for example, the file and key lines are printed but not the level line.
    auto linie = [&wiersze](const WpisMapy &w, int n, int pola) {
        if (pola >= 1)
            std::cout << "Pobrano nazwę pliku: " << w.plik << " nr " << n << "!\n";
        if (pola >= 2)
            std::cout << "Pobrano klawisz nr " << n << "!\n";
        if (pola >= 3)
            std::cout << "Pobrano numer poziomu dla klawisza nr " << n << "!\n";
        wiersze.po(pola);
    };
    int n = 0;
    // Entries are numbered from 1, so the incomplete entry that follows is shown as n + 1.
    for (const WpisMapy &w : k.wpisy)
        linie(w, ++n, 3);
    if (!k.blad.empty()) {
        linie(k.niepelny, n + 1, k.polaNiepelnego);
        std::cout << Zawin("Błąd w pliku Keys.tdf, " + k.blad +
                           "!\nZachowano pełne wpisy sprzed błędu: " + std::to_string(n) + " z " +
                           std::to_string(k.ilosc) + ".")
                  << '\n';
    }
    // CzekajNaKlawisz is called only when an error or warning was printed, so it can be read
    // before the loading goes on.
    if (!k.blad.empty() || !k.uwaga.empty())
        CzekajNaKlawisz();
    std::cout << "Klawisze zostały pobrane!\n";
    std::cout << "Klawisze zostały przygotowane!\n";
    return n;
}

} // namespace

int KeysInit() {
    std::cout << "Otwieranie pliku Keys.tdf...\n";
    std::string bajty;
    // readFile returns 0 on success and an errno-style code otherwise.
    if (int blad = platform::readFile("Keys.tdf", bajty)) {
        zakonczStart("Nastapił błąd przy otwieraniu Keys.tdf!\n" + PowodBledu(blad) +
                     "\nAby zagrać na dołączonym przykładzie, uruchom: brzdekomat --demo\n");
    }
    std::cout << "Plik Keys.tdf został otwarty z powodzeniem!\n";
    OdczytKeys k = CzytajKeys(bajty);
    std::cout << k.uwaga;
    // Without a usable count, no entry can be trusted, so start-up ends here.
    if (!k.iloscOk) {
        zakonczStart(Zawin("Błąd w pliku Keys.tdf, " + k.blad + "!\n"));
    }
    const int n = wypiszWpisy(k);
    // n counts k.wpisy, so it equals the size of the arrays below; an entry cut short is not among
    // them.
    IloscDzwiekow = n;
    // The names are moved, not copied: a long key map is held once.
    MapaDzwiekow = new std::string[k.wpisy.size()];
    MapaKlawiszy = new unsigned char[k.wpisy.size()];
    MapaPoziomow = new int[k.wpisy.size()];
    for (std::size_t i = 0; i < k.wpisy.size(); ++i) {
        MapaDzwiekow[i] = std::move(k.wpisy[i].plik);
        MapaKlawiszy[i] = k.wpisy[i].klawisz;
        MapaPoziomow[i] = k.wpisy[i].poziom;
    }
    return 1;
}

int LevelsInit() {
    std::string bajty;
    int blad = platform::readFile("Levels.tdf", bajty);
    std::cout << "Otwieranie Levels.tdf...\n";
    // A missing file prints only the failure line; any other error also gets its reason.
    if (blad) {
        // The levels are optional: an absent file is no fault to explain.
        std::cout << "Otwieranie niepowiodło się!\n"
                  << (blad == ENOENT ? "" : PowodBledu(blad) + "\n");
        return 0;
    }
    std::cout << "Otwieranie powiodło się!\n";
    OdczytLevels l = CzytajLevels(bajty);
    std::cout << l.uwaga;
    // IloscPoziomow and the level tables are left as they were, so no levels are shown.
    if (!l.iloscOk) {
        std::cout << Zawin("Błąd w pliku Levels.tdf, " + l.blad +
                           "!\nPoziomy nie zostaną wczytane.")
                  << '\n';
        CzekajNaKlawisz();
        return 0;
    }
    std::cout << "Wczytano ilość poziomów!\n";
    std::cout << "Zaalokowano pamięć na nazwy poziomów!\n";
    int n = 0;
    // Relies on opisy being at least as long as nazwy, since both are read at the same index.
    for (std::size_t i = 0; i < l.nazwy.size(); ++i) {
        ++n;
        std::cout << "Wczytano nazwę poziomu nr " << n << ": " << l.nazwy[i] << "!\n";
        std::cout << "Wczytano opis poziomu nr " << n << ": " << l.opisy[i] << "!\n";
    }
    if (!l.blad.empty()) {
        // The name of the level cut short is printed, but that level is not kept.
        if (l.nazwaNiepelnego)
            std::cout << "Wczytano nazwę poziomu nr " << n + 1 << ": " << l.niepelnaNazwa << "!\n";
        std::cout << Zawin("Błąd w pliku Levels.tdf, " + l.blad +
                           "!\nZachowano pełne poziomy sprzed błędu: " + std::to_string(n) + " z " +
                           std::to_string(l.ilosc) + ".")
                  << '\n';
    }
    if (!l.blad.empty() || !l.uwaga.empty())
        CzekajNaKlawisz();
    if (l.blad.empty())
        std::cout << "Wczytywanie powiodło się!\n";
    for (std::string &opis : l.opisy)
        PodkreslenieNaSpacje(opis);
    // Only complete levels reach the tables, and n equals nazwy.size(), so it matches their
    // length.
    IloscPoziomow = n;
    NazwaPoziomow = tabela(l.nazwy);
    OpisPoziomow = tabela(l.opisy);
    return 1;
}

int BankInit() {
    std::string bajty;
    std::string blad;
    // Only a missing file is silent; any other read error falls through to the message below with
    // its description.
    if (int e = platform::readFile(kPlikBanku, bajty)) {
        if (e == ENOENT)
            return 0;
        blad = "nie można go odczytać: " + OpisBledu(e);
    } else if (Bank b; CzytajBank(bajty, b, blad)) {
        const std::string uwaga = UwagaOZnakach(kPlikBanku, platform::decodeDataFile(bajty));
        std::cout << uwaga << "Wczytano plik " << kPlikBanku << " (dźwięków: " << b.dzwieki.size()
                  << ", instrumentów: " << b.instrumenty.size() << ")!\n";
        if (!uwaga.empty())
            CzekajNaKlawisz();
        // The global is replaced only after a successful read, so a failed bank file leaves
        // BankDzwiekow as it was.
        BankDzwiekow = std::move(b);
        return 1;
    }
    std::cout << Zawin(std::string("Błąd w pliku ") + kPlikBanku + ", " + blad +
                       "!\nBank nie zostanie użyty: dźwięki zabrzmią do końca, bez tłumików.")
              << '\n';
    // The program waits for a key so the error can be read before it goes on without the bank.
    CzekajNaKlawisz();
    return 0;
}
