/*
 * Reads Keys.tdf and Levels.tdf token by token: a non-negative count, then that many entries.
 * Reading stops at the first field that fails, keeping its message and the part of the broken
 * entry read so far. A caller can then report the fault and still use the complete entries before
 * it.
 */
#include "formats/keysfile.h"

#include "formats/datafile.h"
#include "text/tokenizer.h"

namespace {

std::string nr(int n) {
    return " nr " + std::to_string(n);
}

} // namespace

OdczytKeys CzytajKeys(std::string_view bajty) {
    OdczytKeys k;
    platform::DataText dane = platform::decodeDataFile(bajty);
    k.uwaga = UwagaOZnakach("Keys.tdf", dane);
    PolaPliku pola(dane.text);
    // Because nieujemna is set, a negative count fails here and leaves iloscOk false.
    if (!pola.liczba("ilość dźwięków", k.ilosc, true)) {
        k.blad = pola.blad();
        return k;
    }
    k.iloscOk = true;
    // Entries are read as they come, so a count the file cannot back allocates nothing.
    for (int n = 1; n <= k.ilosc; ++n) {
        WpisMapy w;
        // This counts how far into the current entry the reads got. For example, if the file name
        // and key read but the level is not a number, it is 2, and niepelny holds plik and
        // klawisz.
        k.polaNiepelnego = 0;
        if (pola.slowo("nazwa pliku wpisu" + nr(n), w.plik)) {
            k.polaNiepelnego = 1;
            if (pola.bajt("klawisz wpisu" + nr(n), w.klawisz)) {
                k.polaNiepelnego = 2;
                if (pola.liczba("numer poziomu wpisu" + nr(n), w.poziom)) {
                    k.wpisy.push_back(std::move(w));
                    continue;
                }
            }
        }
        k.niepelny = std::move(w);
        k.blad = pola.blad();
        return k;
    }
    // After the last complete entry the count still says 2, so it is reset; it is nonzero only
    // when an entry broke.
    k.polaNiepelnego = 0;
    return k;
}

OdczytLevels CzytajLevels(std::string_view bajty) {
    OdczytLevels l;
    platform::DataText dane = platform::decodeDataFile(bajty);
    l.uwaga = UwagaOZnakach("Levels.tdf", dane);
    PolaPliku pola(dane.text);
    if (!pola.liczba("ilość poziomów", l.ilosc, true)) {
        l.blad = pola.blad();
        return l;
    }
    l.iloscOk = true;
    for (int n = 1; n <= l.ilosc; ++n) {
        std::string nazwa, opis;
        // If the name itself fails, slowo writes nothing, so niepelnaNazwa stays empty.
        l.nazwaNiepelnego = pola.slowo("nazwa poziomu" + nr(n), nazwa);
        if (l.nazwaNiepelnego && pola.slowo("opis poziomu" + nr(n), opis)) {
            l.nazwy.push_back(std::move(nazwa));
            l.opisy.push_back(std::move(opis));
            continue;
        }
        l.niepelnaNazwa = std::move(nazwa);
        l.blad = pola.blad();
        return l;
    }
    // This flag is still true from the last complete level, so it is cleared for a whole file.
    l.nazwaNiepelnego = false;
    return l;
}
