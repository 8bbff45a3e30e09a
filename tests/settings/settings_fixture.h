// What the tests of the settings screens share: their fixture, and the
// screens that more than one of their files shows.
#pragma once

#include <string>
#include <vector>

#include "shell/state.h"
#include "support/harness.h"
#include "support/screens.h"

// What the fixture's confing() gives when no Confing.tdf was written.
inline const std::string kNoFile = "<not written>";

// Screens: const, not inline, for the reason support/screens.h gives.
const std::string kGlos = "Wybierz glośność domyślna:\n"
                          "    1. 10% \n    2. 20% \n    3. 30% \n    4. 40% \n    5. 50% \n"
                          "    6. 60% \n    7. 70% \n    8. 80% \n    9. 90% \n    10. 100% \n";

const std::string kKlawPomoc =
    "Skróty klawiszowe pomagają przy graniu melodii. Dzięki skrótom klawiszowym można\n mieć "
    "dostęp do dźwiękow z każdego pioziomu przy naciśnięciu strzałek.\nOto stan strzałek: \n";
// The overview of the four arrows, none bound.
const std::string kBezSkrotow = "Skrót nr 1: Strzałka w gore:  Brak!\n"
                                "Skrót nr 2: Strzałka w lewo:  Brak!\n"
                                "Skrót nr 3: Strzałka w dol:  Brak!\n"
                                "Skrót nr 4: Strzałka w prawo:  Brak!\n";
const std::string kKlawMenu =
    "Co chcesz zrobić?\n    1. Zmienić skrót klawiszowy\n    2. Usunąć skrót klawiszowy\n" +
    testing_support::kShortcutMenuEnd;

inline std::string repeat(const std::string &s, int times) {
    std::string r;
    for (int i = 0; i < times; ++i)
        r += s;
    return r;
}

class SettingsTest : public testing_support::ScreenTest {
  protected:
    std::string confing() { return exists("Confing.tdf") ? readFile("Confing.tdf") : kNoFile; }

    // Eight sounds on three levels; sounds 3 and 7 are the ones of level index 1.
    void piano() {
        keyMap({{"do.wav", 'a', 0},
                {"re.wav", 's', 0},
                {"mi.wav", 'd', 1},
                {"fa.wav", 'f', 0},
                {"sol.wav", 'g', 2},
                {"la.wav", 'h', 2},
                {"si.wav", 'j', 1},
                {"do2.wav", 'k', 0}});
        levels({{"Pierwszy", "a"}, {"Drugi", "b"}, {"Trzeci", "c"}});
    }

    std::vector<std::string> slots() const {
        return {Klawiszowe[0], Klawiszowe[1], Klawiszowe[2], Klawiszowe[3]};
    }
};
