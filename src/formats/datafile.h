// Fields of the data files, read with the place of each one, so that every
// reader's message says in Polish where a file is wrong and what is wrong.
#pragma once

#include <string>
#include <string_view>

#include "text/tokenizer.h"

// "wiersz 3, kolumna 8"
std::string Miejsce(platform::Position at);

// The warning for a UTF-8 file with a character that code page 852 lacks;
// empty when there is none.
std::string UwagaOZnakach(const std::string &plik, const platform::DataText &dane);

// Level descriptions and song titles write a space as an underscore.
void PodkreslenieNaSpacje(std::string &tekst);

// A field as a message quotes it: at most 60 characters, then "...".
std::string Cytat(std::string_view pole);

// Reads the fields of one data file in order. Each read names its field (in
// the nominative, e.g. "numer poziomu wpisu nr 2"); on failure it returns
// false and blad() says where and what: "wiersz 2, kolumna 7: ...".
class PolaPliku {
  public:
    explicit PolaPliku(std::string_view tekst) : t_(tekst) {}

    bool slowo(const std::string &co, std::string &wartosc);
    bool bajt(const std::string &co, unsigned char &wartosc);
    bool liczba(const std::string &co, int &wartosc, bool nieujemna = false);
    // A number from od to dodo, both included; out of range says so.
    bool liczba(const std::string &co, int &wartosc, int od, int dodo);
    // The next field, or false at the end of the file, which is no fault here.
    bool nastepne(std::string &wartosc);
    // A fault of the last field read, found by the reader itself.
    bool zle(const std::string &opis) { return zle(ostatnie_, opis); }
    // A fault of a field read earlier, at.
    bool zle(platform::Position at, const std::string &opis);
    // Where the last field read stands.
    platform::Position miejsce() const { return ostatnie_; }

    const std::string &blad() const { return blad_; }
    // True when the last failure was the end of the file.
    bool koniec() const { return koniec_; }

  private:
    bool brak(const std::string &co, const platform::Token &t);

    platform::Tokenizer t_;
    platform::Position ostatnie_;
    std::string blad_;
    bool koniec_ = false;
};
