/*
 * Reads the seven fields of Confing.tdf from bytes in a fixed order (three numbers, then four
 * words), keeping for each field its error and the field where the file ends, and writes the
 * record back. RozneConfing and ScalConfing share one bitmask in which bit i is field i. A save
 * finds the fields this copy changed and lays them over a fresh read; it also takes this copy's
 * value for any field that the fresh read could not read. GlosnoscZConfing reads only the volume,
 * and returns the default when the file cannot be read.
 */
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
    // Reading stops after the first field that meets the end of the file, and koniecOd is set to
    // that field. For example, a file of only two numbers gives koniecOd = 2 and a "brak pola"
    // error in bledy[2], and fields 3 to 6 keep their defaults.
    for (int i = 0; i < 7 && !koniec; ++i) {
        // Fields 0 to 2 go through the liczby pointers into glosnosc, tlo and litery; fields 3 to
        // 6 fill skroty slots 0 to 3. A failed read writes nothing, so the field keeps its
        // default.
        bool ok = i < 3 ? pola.liczba(kPola[i], *liczby[i]) : pola.slowo(kPola[i], c.skroty[i - 3]);
        if (!ok)
            c.bledy[i] = pola.blad();
        koniec = pola.koniec();
        if (koniec)
            c.koniecOd = i;
    }
    return c;
}

static_assert(PoleSkrotu(0) == 1u << 3 && PoleSkrotu(3) == 1u << 6, "bit i is field i");

bool PoleCzytelne(const OdczytConfing &c, int pole) {
    return pole < c.koniecOd && c.bledy[pole].empty();
}

unsigned RozneConfing(const UstawieniaConfing &a, const UstawieniaConfing &b) {
    unsigned rozne = (a.glosnosc != b.glosnosc ? kPoleGlosnosc : 0u) |
                     (a.tlo != b.tlo ? kPoleTlo : 0u) | (a.litery != b.litery ? kPoleLitery : 0u);
    for (int s = 0; s < 4; ++s)
        if (a.skroty[s] != b.skroty[s])
            rozne |= PoleSkrotu(s);
    return rozne;
}

UstawieniaConfing ScalConfing(const OdczytConfing &teraz, const UstawieniaConfing &nasze,
                              unsigned zmienione) {
    UstawieniaConfing wynik;
    // Bit i is field i of the file.
    auto nasz = [&](int pole) {
        // A field comes from nasze when this copy changed it, or when the file now holds no
        // readable value for it.
        return (zmienione & (1u << pole)) != 0 || !PoleCzytelne(teraz, pole);
    };
    wynik.glosnosc = nasz(0) ? nasze.glosnosc : teraz.glosnosc;
    wynik.tlo = nasz(1) ? nasze.tlo : teraz.tlo;
    wynik.litery = nasz(2) ? nasze.litery : teraz.litery;
    for (int s = 0; s < 4; ++s)
        wynik.skroty[s] = nasz(3 + s) ? nasze.skroty[s] : teraz.skroty[s];
    // For example, nasze has tlo 3 and litery 8 and changed only tlo, while the file now holds
    // litery 3. The merge gives 3 and 3, so both colours go back to this copy's pair, 3 and 8.
    if (wynik.tlo == wynik.litery) {
        wynik.tlo = nasze.tlo;
        wynik.litery = nasze.litery;
    }
    return wynik;
}

std::string RekordConfing(const UstawieniaConfing &u) {
    return RekordConfing(u.glosnosc, u.tlo, u.litery, u.skroty);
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
