/*
 * Holds the console colours, the banner screen, the checked reads of standard input, the lines
 * kept for the shutdown, word wrap for 80 columns and batched flushing of loader output. The two
 * colours live in file-scope ints and are combined into one attribute, background in the high
 * nibble. Each read returns an Odczyt; after a failed read, afterFailure tells end of input from
 * bad input and makes the stream usable again.
 */
#include "shell/screen.h"

#include <iostream>
#include <limits>

#include "keys/keyqueue.h"
#include "shell/state.h"
#include "term/terminal.h"

namespace {

// Until a setter runs, the attribute is 0*16+7 = 7.
int letters = 7;
int background = 0;

void apply() {
    // Background 1 with letters 14 gives 1*16+14 = 30.
    platform::applyAttribute((background * 16 + letters) & 0xFFFF);
}

// After a read that stored nothing: tells the end of input from bad input,
// and leaves the stream usable for the next read.
Odczyt afterFailure() {
    // At end of input the flags stay set, so later reads keep returning Koniec until WznowPoCtrlD
    // clears them.
    if (std::cin.eof())
        return Odczyt::Koniec;
    // The bad text and the rest of its line are dropped; otherwise each retry would fail on the
    // same text.
    std::cin.clear();
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return Odczyt::Zly;
}

} // namespace

void textcolor(int colour) {
    letters = colour;
    apply();
}

void textbackground(int colour) {
    background = colour;
    apply();
}

int currentAttribute() {
    return (background * 16 + letters) & 0xFFFF;
}

void tk() {
    // The colours are set before the clear, so the cleared window takes them.
    textcolor(Konfiguracja[2]);
    textbackground(Konfiguracja[1]);
    platform::clearScreen();
    // Each row of 80 dashes fills a whole 80-column line and wraps there, with no newline.
    const std::string dashes(80, '-');
    std::cout << "                             Mirvo Information\n";
    std::cout << dashes;
    std::cout << dashes;
    std::cout << "                             Brzdekomat 0.3\n";
}

Odczyt CzytajSlowo(std::string &word) {
    std::string w;
    // The read goes into a local, so the out parameter is untouched when the read fails.
    if (std::cin >> w) {
        word = std::move(w);
        return Odczyt::Ok;
    }
    return afterFailure();
}

Odczyt CzytajLiczbe(int &number) {
    int n = 0;
    if (std::cin >> n) {
        number = n;
        return Odczyt::Ok;
    }
    return afterFailure();
}

Odczyt CzytajZnak(char &c) {
    char ch = 0;
    if (std::cin >> ch) {
        c = ch;
        return Odczyt::Ok;
    }
    return afterFailure();
}

Odczyt CzytajLinie(std::string &line) {
    std::string l;
    if (std::getline(std::cin, l)) {
        line = std::move(l);
        return Odczyt::Ok;
    }
    return afterFailure();
}

bool WznowPoCtrlD() {
    if (!platform::endOfInputTyped())
        return false;
    std::cin.clear();
    return true;
}

namespace {
std::vector<std::string> naKoniec;
} // namespace

void PowiedzNaKoniec(const std::string &linia) {
    naKoniec.push_back(linia);
}

const std::vector<std::string> &LinieNaKoniec() {
    return naKoniec;
}

char WyborMenu() {
    std::string slowo;
    // A successful word read is never empty, so slowo[0] exists. Any failed read gives '0'.
    return CzytajSlowo(slowo) == Odczyt::Ok ? slowo[0] : '0';
}

std::string Zawin(const std::string &tekst) {
    constexpr std::size_t kSzerokosc = 80;
    std::string wynik = tekst;
    std::size_t poczatek = 0; // where the current line starts
    std::size_t spacja = std::string::npos;
    for (std::size_t i = 0; i < wynik.size(); ++i) {
        if (wynik[i] == '\n') {
            poczatek = i + 1;
            spacja = std::string::npos;
            continue;
        }
        // Once i is 80 characters into a line, the line breaks. With spaces at 40 and 79 and a
        // letter at 80, the space at 79 becomes the newline. With no space yet, the check repeats
        // at each later character until one comes.
        if (i - poczatek >= kSzerokosc) {
            // The line is full: break at this space or at the last one.
            std::size_t gdzie = wynik[i] == ' ' ? i : spacja;
            if (gdzie != std::string::npos) {
                wynik[gdzie] = '\n';
                poczatek = gdzie + 1;
                spacja = std::string::npos;
                if (gdzie == i)
                    continue;
            }
        }
        if (wynik[i] == ' ')
            spacja = i;
    }
    return wynik;
}

int Klawisz() {
    return platform::readKey();
}

const char kNacisnijKlawisz[] = "Naciśnij dowolny klawisz, by kontynuować!";

int CzekajNaKlawisz() {
    std::cout << kNacisnijKlawisz << '\n';
    return Klawisz();
}

WierszeLadowania::~WierszeLadowania() {
    std::cout.flush();
}

void WierszeLadowania::po(int n) {
    // Lines are counted, and output is flushed once per 25.
    wiersze_ += n;
    if (wiersze_ >= kWierszeEkranu) {
        std::cout.flush();
        wiersze_ = 0;
    }
}
