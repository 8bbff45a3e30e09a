#include "settings/config.h"

#include <cerrno>
#include <iostream>
#include <optional>
#include <sstream>

#include "formats/datafile.h"
#include "shell/screen.h"
#include "shell/state.h"
#include "sys/files.h"
#include "sys/lock.h"
#include "sys/reason.h"
#include "text/tokenizer.h"

namespace {

const char *const kPlik = kPlikConfing;

// The file as this copy last read or wrote it: what differs from it in
// memory is this copy's change. Before any read every field is.
std::optional<UstawieniaConfing> znane;

UstawieniaConfing wPamieci() {
    UstawieniaConfing u;
    u.glosnosc = Glosnosc;
    u.tlo = Konfiguracja[1];
    u.litery = Konfiguracja[2];
    for (int s = 0; s < 4; ++s)
        u.skroty[s] = Klawiszowe[s];
    return u;
}

void doPamieci(const UstawieniaConfing &u, bool kolory) {
    Glosnosc = u.glosnosc;
    if (kolory) {
        Konfiguracja[1] = u.tlo;
        Konfiguracja[2] = u.litery;
    }
    for (int s = 0; s < 4; ++s)
        Klawiszowe[s] = u.skroty[s];
}

// The file as it is now; one that cannot be read holds no field.
OdczytConfing plikTeraz() {
    std::string bajty;
    if (platform::readFile(kPlik, bajty) == 0)
        return CzytajConfing(bajty);
    OdczytConfing brak;
    brak.koniecOd = 0;
    return brak;
}

void ostrzez(const std::string &tekst) {
    std::cerr << tekst;
    Klawisz();
}

// A warning this program adds says on the same stream that a key is awaited.
void ostrzezWlasne(const std::string &tekst) {
    // One insertion: standard error writes each at once.
    std::cerr << tekst + kNacisnijKlawisz + '\n';
    Klawisz();
}

const char kRowne[] =
    "Uwaga! Zmienna określajaca tło i zmienna określajaca kolor liter są takie \nsame! "
    "Oba ustawienia zostaną zmienione na domyślne!\n";

void sprawdzKolory() {
    int &tlo = Konfiguracja[1];
    int &litery = Konfiguracja[2];
    if (tlo == litery) {
        ostrzez(kRowne);
        tlo = kDomyslneTlo;
        litery = kDomyslneLitery;
    }
    if (static_cast<unsigned>(tlo) > 17u) {
        ostrzez("Uwaga! Zmienna określająca kolor tła jest poza zakresem! Ustawienia \nkoloru "
                "zostały zmienione na domyślne!\n");
        tlo = kDomyslneTlo;
        litery = kDomyslneLitery;
    }
    if (static_cast<unsigned>(litery) > 17u) {
        ostrzez("Uwaga! Zmienna określająca kolor liter jest poza zakresem! Ustawienia \nkolori "
                "zostały zmienione na domyślne!\n");
        litery = kDomyslneLitery;
    }
    // A letter reset to 8 on a background of 8 would leave no text to read.
    if (tlo == litery) {
        ostrzez(kRowne);
        tlo = kDomyslneTlo;
        litery = kDomyslneLitery;
    }
}

void ustawDomyslne() {
    Konfiguracja = new int[3]{0, kDomyslneTlo, kDomyslneLitery};
    Glosnosc = kDomyslnaGlosnosc;
    for (std::string &slot : Klawiszowe)
        slot = kPustySkrot;
}

// What a field that cannot be read gets, as its message says it.
std::string domyslna(int pole) {
    switch (pole) {
    case 0:
        return std::to_string(kDomyslnaGlosnosc);
    case 1:
        return std::to_string(kDomyslneTlo);
    case 2:
        return std::to_string(kDomyslneLitery);
    default:
        return "0 (brak skrótu)";
    }
}

} // namespace

void InitConfing() {
    std::string bajty;
    int blad = platform::readFile(kPlik, bajty);
    std::cout << "Otwieranie Confing.tdf...\n";
    if (blad) {
        // A first run has no settings yet: an absent file is no fault to explain.
        std::cout << "Otwieranie niepowiodło się!\n"
                  << (blad == ENOENT ? "" : PowodBledu(blad) + "\n");
        // The screens need colours, a volume and four slots all the same.
        ustawDomyslne();
        znane = wPamieci();
        return;
    }
    OdczytConfing c = CzytajConfing(bajty);
    // As the file holds them: colours the checks below correct are this
    // copy's change, which the next save writes.
    znane = c;
    Konfiguracja = new int[3]{};
    std::cout << "Otwieranie powiodło się!\n";
    if (!c.uwaga.empty())
        ostrzezWlasne(c.uwaga);
    auto zglos = [&](int pole) {
        if (c.bledy[pole].empty())
            return;
        ostrzezWlasne("Błąd w pliku Confing.tdf, " + c.bledy[pole] + "!\n" +
                      (pole == c.koniecOd
                           ? std::string("To pole i dalsze przyjmą wartości domyślne.\n")
                           : "Przyjęto wartość domyślną: " + domyslna(pole) + ".\n"));
    };
    std::cout << "Wczytywanie głośności...\n";
    Glosnosc = c.glosnosc;
    zglos(0);
    std::cout << "Wczytywanie koloru tła...\n";
    Konfiguracja[1] = c.tlo;
    zglos(1);
    std::cout << "Wczytywanie koloru liter...\n";
    Konfiguracja[2] = c.litery;
    zglos(2);
    for (int i = 0; i < 4; ++i) {
        Klawiszowe[i] = c.skroty[i];
        zglos(3 + i);
        std::cout << "Wczytano skrót klawiszowy nr " << i + 1 << "!\n";
    }
    sprawdzKolory();
}

bool SaveConfing(unsigned wybrane) {
    // Without the lock (a file system that has none, a copy stopped while it
    // saves) the save goes on: the change matters more than the lock. What
    // the screen said is seen while the lock is awaited.
    std::cout.flush();
    platform::DirectoryLock blokada(kPlik);
    const UstawieniaConfing nasze = wPamieci();
    const unsigned zmienione = (znane ? RozneConfing(nasze, *znane) : ~0u) | wybrane;
    const UstawieniaConfing zapis = ScalConfing(plikTeraz(), nasze, zmienione);
    int blad = 0;
    if (!platform::writeFileAtomically(kPlik, RekordConfing(zapis), &blad)) {
        std::cout << "Nie udało się zapisać ustawień w pliku Confing.tdf!\n";
        std::cout << PowodBledu(blad) << '\n';
        return false;
    }
    doPamieci(zapis, (zmienione & kPoleKolory) != 0);
    znane = wPamieci();
    return true;
}

void ZapomnijConfing() {
    znane.reset();
}
