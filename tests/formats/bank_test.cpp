/*
 * Tests the bank text reader CzytajBank and the writer TekstBanku. A sample bank with two
 * instruments, a pedal key and four sounds is read, and its lookups are checked. Its written text
 * must read back to the same text. Broken inputs must be refused with a line-and-column message,
 * and the Bank passed in must keep its earlier state. Each sound is found both by file name
 * (dzwiek) and by instrument index and MIDI note (nuta), and both lookups must return the same
 * record.
 */
#include <gtest/gtest.h>
#include <string>

#include "formats/bank.h"

namespace {

// An instrument record gives a name, a program (perkusja for drums) and a damper (bez for none). A
// sound record gives a file, a MIDI note, an instrument name and a damper, where - takes the
// instrument's damper. The pedal record binds the space key.
const char kDobry[] = "instrument Fortepian 0 400\n"
                      "instrument Bebny perkusja bez\n"
                      "pedal spacja\n"
                      "dzwiek a0.flac 21 Fortepian 500\n"
                      "dzwiek c8.flac 108 Fortepian bez\n"
                      "dzwiek c4.flac 60 Fortepian -\n"
                      "dzwiek kick.flac 36 Bebny -\n";

TEST(BankFile, ReadsInstrumentsSoundsAndThePedal) {
    Bank b;
    std::string blad;
    ASSERT_TRUE(CzytajBank(kDobry, b, blad)) << blad;
    ASSERT_EQ(b.instrumenty.size(), 2u);
    EXPECT_EQ(b.instrumenty[0].program, 0);
    EXPECT_EQ(b.instrumenty[0].tlumik, 400);
    EXPECT_EQ(b.instrumenty[1].program, kPerkusja);
    EXPECT_EQ(b.instrumenty[1].tlumik, kBezTlumika);
    EXPECT_EQ(b.pedal, ' ');
    // Instruments are numbered by declaration order, so Fortepian is 0 and Bebny is 1.
    struct Case {
        const char *plik;
        int nuta, instrument, tlumik;
    } cases[] = {{"a0.flac", 21, 0, 500},
                 {"c8.flac", 108, 0, kBezTlumika},
                 {"c4.flac", 60, 0, 400}, // the instrument's
                 {"kick.flac", 36, 1, kBezTlumika}};
    for (const Case &c : cases) {
        const DzwiekBanku *d = b.dzwiek(c.plik);
        ASSERT_NE(d, nullptr) << c.plik;
        EXPECT_EQ(d->nuta, c.nuta) << c.plik;
        EXPECT_EQ(d->instrument, c.instrument) << c.plik;
        EXPECT_EQ(d->tlumik, c.tlumik) << c.plik;
        // Pointer equality: the note lookup and the file lookup must reach one stored record, not
        // copies.
        EXPECT_EQ(b.nuta(c.instrument, c.nuta), d) << c.plik;
    }
    // b0.flac is never declared, and Bebny has only note 36, so note 60 on instrument 1 finds
    // nothing.
    EXPECT_EQ(b.dzwiek("b0.flac"), nullptr);
    EXPECT_EQ(b.nuta(1, 60), nullptr);
}

TEST(BankFile, WrittenTextReadsBackTheSame) {
    Bank b, znowu;
    std::string blad;
    ASSERT_TRUE(CzytajBank(kDobry, b, blad));
    const std::string tekst = TekstBanku(b);
    ASSERT_TRUE(CzytajBank(tekst, znowu, blad)) << blad << "\n" << tekst;
    // Reading the written text and writing it again must give the same bytes, so the writer's
    // output is a fixed point of the pair.
    EXPECT_EQ(TekstBanku(znowu), tekst);
    // The sound that follows its instrument's damper stays so.
    EXPECT_NE(tekst.find("dzwiek c4.flac 60 Fortepian -\n"), std::string::npos) << tekst;
}

TEST(BankFile, AnyOrderAnyWhitespaceAndAnEmptyFile) {
    Bank b;
    std::string blad;
    // Tabs, CR LF and spaces all separate fields, and records may cross lines. The sound comes
    // before its instrument P, yet its - still gets P's damper of 120.
    ASSERT_TRUE(CzytajBank("dzwiek x.wav 60\tP\r\n- pedal q instrument P 4 120", b, blad)) << blad;
    EXPECT_EQ(b.dzwiek("x.wav")->tlumik, 120);
    EXPECT_EQ(b.pedal, 'q');
    // A successful read of empty text leaves b empty, so a read replaces what an earlier read put
    // there.
    ASSERT_TRUE(CzytajBank("", b, blad));
    EXPECT_TRUE(b.pusty());
}

// Each expected message is matched as a substring. Columns count from 1 at the line's start: in
// "instrument P 128 100" the field "128" begins at column 14, after the 11 characters of
// "instrument " and the 2 of "P ".
TEST(BankFile, FaultsSayTheLineColumnAndWhat) {
    struct Case {
        const char *tekst;
        const char *blad;
    } cases[] = {
        {"instrument P 0 100\nnuta x.wav", "wiersz 2, kolumna 1: \"nuta\" nie zaczyna rekordu"},
        {"instrument P 128 100", "wiersz 1, kolumna 14: program instrumentu nr 1 (\"128\")"},
        {"instrument P 0 0", "wiersz 1, kolumna 16: tłumik instrumentu nr 1 (\"0\") musi być"},
        {"instrument P 0 -", "wiersz 1, kolumna 16: tłumik instrumentu nr 1 (\"-\")"},
        {"instrument P 0 10001", "kolumna 16: tłumik instrumentu nr 1 (\"10001\")"},
        {"instrument P 0 100 instrument P 1 100", "kolumna 31: instrument P jest już"},
        {"instrument P 0 100\ndzwiek x.wav 128 P -", "wiersz 2, kolumna 14: nuta MIDI dźwięku nr 1 "
                                                     "(128) musi być liczbą od 0 do 127"},
        {"dzwiek x.wav 60 Q -", "wiersz 1, kolumna 17: instrument Q nie jest zadeklarowany"},
        {"instrument P 0 100\ndzwiek x.wav 60 P -\ndzwiek y.wav 60 P -",
         "wiersz 3, kolumna 14: nuta 60 instrumentu P ma już dźwięk x.wav"},
        {"instrument P 0 100 dzwiek x.wav 60 P - dzwiek x.wav 61 P -",
         "kolumna 47: dźwięk x.wav jest już opisany"},
        {"pedal ab", "wiersz 1, kolumna 7: klawisz pedału (\"ab\") musi być jednym znakiem"},
        {"pedal a pedal b", "kolumna 15: pedał ma już klawisz"},
        {"instrument P 0 100\ndzwiek x.wav 60 P",
         "wiersz 2, kolumna 18: brak pola: tłumik dźwięku nr "
         "1 (plik kończy się za wcześnie)"},
    };
    for (const Case &c : cases) {
        Bank b;
        // The pedal is set beforehand so that any change made by a failed read would show.
        b.pedal = 'z';
        std::string blad;
        EXPECT_FALSE(CzytajBank(c.tekst, b, blad)) << c.tekst;
        EXPECT_NE(blad.find(c.blad), std::string::npos) << c.tekst << "\ngot: " << blad;
        EXPECT_EQ(b.pedal, 'z') << "a bank that fails is left as it was";
    }
}

} // namespace
