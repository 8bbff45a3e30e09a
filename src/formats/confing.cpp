#include "formats/confing.h"

#include <sstream>

#include "formats/datafile.h"
#include "sys/files.h"
#include "text/tokenizer.h"

namespace {

const char *const kPola[7] = {"głośność",
                              "kolor tła",
                              "kolor liter",
                              "skrót strzałki w górę",
                              "skrót strzałki w lewo",
                              "skrót strzałki w dół",
                              "skrót strzałki w prawo"};

} // namespace

const char kPlikConfing[] = "Confing.tdf";

OdczytConfing CzytajConfing(std::string_view bajty) {
    OdczytConfing c;
    platform::DataText dane = platform::decodeDataFile(bajty);
    c.uwaga = UwagaOZnakach(kPlikConfing, dane);
    PolaPliku pola(dane.text);
    int *liczby[3] = {&c.glosnosc, &c.tlo, &c.litery};
    bool koniec = false;
    for (int i = 0; i < 7 && !koniec; ++i) {
        bool ok = i < 3 ? pola.liczba(kPola[i], *liczby[i]) : pola.slowo(kPola[i], c.skroty[i - 3]);
        if (!ok)
            c.bledy[i] = pola.blad();
        koniec = pola.koniec();
        if (koniec)
            c.koniecOd = i;
    }
    return c;
}

std::string RekordConfing(int glosnosc, int tlo, int litery, const std::string skroty[4]) {
    std::ostringstream rekord;
    rekord << glosnosc << ' ' << tlo << ' ' << litery << ' ';
    for (int i = 0; i < 4; ++i)
        rekord << skroty[i] << ' ';
    return platform::encodeDataFile(rekord.str());
}

int GlosnoscZConfing() {
    std::string bajty;
    if (platform::readFile(kPlikConfing, bajty) != 0)
        return kDomyslnaGlosnosc;
    return CzytajConfing(bajty).glosnosc;
}
