#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "piano/keymap.h"
#include "shell/state.h"
#include "support/harness.h"

namespace {

class BankLoader : public testing_support::ScreenTest {};

// Without the file nothing is said and nothing waits; a good one is counted;
// a wrong one is named with where and what, waits for a key, and leaves no
// bank at all, so every sound plays as it did without one.
TEST_F(BankLoader, SaysWhatItReadOrWhyItReadNothing) {
    struct Case {
        const char *tresc; // null: no file
        int wynik;
        const char *ekran;
        int klawisze; // keys the loader waits for
    } cases[] = {
        {nullptr, 0, "", 0},
        {"instrument P 0 100 pedal spacja dzwiek a.wav 60 P -", 1,
         "Wczytano plik Bank.tdf (dźwięków: 1, instrumentów: 1)!\n", 0},
        {"instrument P 0 100\ndzwiek a.wav 60 Q -", 0,
         "Błąd w pliku Bank.tdf, wiersz 2, kolumna 17: instrument Q nie jest zadeklarowany\n"
         "(brak rekordu instrument Q)!\nBank nie zostanie użyty: dźwięki zabrzmią do końca, bez "
         "tłumików.\nNaciśnij dowolny klawisz, by kontynuować!\n",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tresc ? c.tresc : "no file");
        testing_support::resetState();
        clearOutput();
        if (c.tresc)
            writeFile("Bank.tdf", c.tresc);
        keys({{'x'}});
        EXPECT_EQ(BankInit(), c.wynik);
        EXPECT_EQ(out(), c.ekran);
        EXPECT_EQ(keysLeft(), 1 - c.klawisze);
        EXPECT_EQ(BankDzwiekow.dzwiek("a.wav") != nullptr, c.wynik == 1);
        EXPECT_EQ(BankDzwiekow.pedal, c.wynik == 1 ? ' ' : -1);
        ::unlink("Bank.tdf");
    }
}

// A directory in its place (root, as CI runs, may read any file).
TEST_F(BankLoader, AFileThatCannotBeReadIsNamedWithWhy) {
    ASSERT_EQ(::mkdir("Bank.tdf", 0700), 0);
    keys({{'x'}});
    EXPECT_EQ(BankInit(), 0);
    EXPECT_NE(out().find("Błąd w pliku Bank.tdf, nie można go odczytać: "), std::string::npos)
        << out();
    EXPECT_EQ(keysLeft(), 0);
}

} // namespace
