/*
 * Builds the Polish place and error text for every data-file reader, and reads fields from a
 * Tokenizer in order. Each PolaPliku read takes the next token and records its position, so that a
 * later zle or miejsce can point at it. On failure it fills blad_, and koniec_ tells running out
 * of file apart from a malformed field; callers use this to decide whether to stop.
 */
#include "formats/datafile.h"

#include <cerrno>
#include <cstring>

#include "sys/files.h"

std::string Miejsce(platform::Position at) {
    return "wiersz " + std::to_string(at.line) + ", kolumna " + std::to_string(at.column);
}

void PodkreslenieNaSpacje(std::string &tekst) {
    for (char &c : tekst)
        if (c == '_')
            c = ' ';
}

std::string UwagaOZnakach(const std::string &plik, const platform::DataText &dane) {
    // An unmappedLine of 0 means the decoded text needed no replacement character.
    if (dane.unmappedLine == 0)
        return {};
    return "Uwaga! W pliku " + plik + " (" + Miejsce({dane.unmappedLine, dane.unmappedColumn}) +
           ") jest znak spoza strony kodowej 852; zastąpiono go znakiem ?.\n";
}

std::string Cytat(std::string_view pole) {
    constexpr std::size_t kDlugosc = 60;
    // A field of 100 characters comes back as its first 60 characters plus "...", 63 in all.
    if (pole.size() <= kDlugosc)
        return std::string(pole);
    return std::string(pole.substr(0, kDlugosc)) + "...";
}

bool PolaPliku::brak(const std::string &co, const platform::Token &t) {
    // Position and end flag are recorded for every token, so miejsce() and koniec() describe the
    // latest read, whether it succeeded or failed.
    ostatnie_ = t.at;
    koniec_ = t.end();
    if (!koniec_)
        return false;
    blad_ = Miejsce(t.at) + ": brak pola: " + co + " (plik kończy się za wcześnie)";
    return true;
}

bool PolaPliku::slowo(const std::string &co, std::string &wartosc) {
    platform::Token t = t_.next();
    if (brak(co, t))
        return false;
    wartosc = std::string(t.text);
    return true;
}

bool PolaPliku::bajt(const std::string &co, unsigned char &wartosc) {
    platform::Token t = t_.nextByte();
    if (brak(co, t))
        return false;
    wartosc = static_cast<unsigned char>(t.text[0]);
    return true;
}

bool PolaPliku::liczba(const std::string &co, int &wartosc, bool nieujemna) {
    platform::Token t = t_.next();
    if (brak(co, t))
        return false;
    int v = 0;
    // A field holds anything up to the file's size; a message shows its start.
    std::string tekst = Cytat(t.text);
    // The target is written only on Ok, and only after the sign check passes. On any failure the
    // caller's variable keeps its previous value.
    switch (platform::parseInt32(t.text, v)) {
    case platform::NumberRead::Ok:
        if (nieujemna && v < 0) {
            blad_ = Miejsce(t.at) + ": " + co + " (" + tekst + ") musi być liczbą nieujemną";
            return false;
        }
        wartosc = v;
        return true;
    case platform::NumberRead::NotANumber:
        blad_ = Miejsce(t.at) + ": " + co + " (\"" + tekst + "\") nie jest liczbą całkowitą";
        return false;
    case platform::NumberRead::OutOfRange:
        blad_ = Miejsce(t.at) + ": " + co + " (" + tekst +
                ") wykracza poza zakres liczb całkowitych 32-bitowych";
        return false;
    }
    return false;
}

bool PolaPliku::liczba(const std::string &co, int &wartosc, int od, int dodo) {
    int v = 0;
    if (!liczba(co, v))
        return false;
    // The range is checked only after a whole number was read. With od 0 and dodo 127, a value of
    // 200 gives "(200) musi być liczbą od 0 do 127", placed at the number just read.
    if (v < od || v > dodo)
        return zle(co + " (" + std::to_string(v) + ") musi być liczbą od " + std::to_string(od) +
                   " do " + std::to_string(dodo));
    wartosc = v;
    return true;
}

bool PolaPliku::nastepne(std::string &wartosc) {
    platform::Token t = t_.next();
    ostatnie_ = t.at;
    koniec_ = t.end();
    // Unlike slowo, reaching the end here sets no message.
    if (koniec_)
        return false;
    wartosc = std::string(t.text);
    return true;
}

bool PolaPliku::zle(platform::Position at, const std::string &opis) {
    // The end flag is cleared so that a fault the reader found is never taken for the file ending
    // early.
    koniec_ = false;
    blad_ = Miejsce(at) + ": " + opis;
    return false;
}
