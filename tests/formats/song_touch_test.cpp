/*
 * Checks the "@dotyk" appendix that TekstUtworu writes after the sound/pause pairs when a Dotyk
 * holds anything known. CzytajUtwor reads the appendix back into Utwor.dotyk. When the appendix is
 * wrong, it keeps the notes and records the reason in pominietyDotyk. czytajJakDawniej reads only
 * the fields before the appendix, and PrzebiegUtworu turns a read song into timed moments.
 */
#include <cstdint>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "formats/songfile.h"

namespace {

// Three sounds for the count of 3 passed below; the repeated c.wav is written again, not merged.
const std::string kDzwieki[] = {"c.wav", "e.wav", "c.wav"};
const std::int64_t kPauzy[] = {380, 0, 1150};

Dotyk dotyk() {
    Dotyk d;
    // One note of each kind: both values known, hold kNieznanaDlugosc written as "?", and velocity
    // kBezPredkosci written as "-".
    d.nuty = {{200, 100}, {kNieznanaDlugosc, 64}, {1500, kBezPredkosci}};
    d.pedal = {{0, true}, {350, false}, {900, true}};
    return d;
}

// What a reader of the plain format does: title, year, count, then as many
// sounds and pauses as the count says, and nothing after them.
struct ProstyUtwor {
    std::string tytul;
    int rok = 0;
    std::vector<std::string> dzwieki;
    std::vector<int> pauzy;
};
// Takes exactly n pairs with operator>>, so any whitespace separates fields and anything after the
// pairs, the appendix included, is never looked at.
ProstyUtwor czytajJakDawniej(const std::string &tekst) {
    std::istringstream in(tekst);
    ProstyUtwor u;
    int n = 0;
    in >> u.tytul >> u.rok >> n;
    for (int i = 0; i < n; ++i) {
        std::string d;
        int p = 0;
        in >> d >> p;
        u.dzwieki.push_back(d);
        u.pauzy.push_back(p);
    }
    return u;
}

TEST(SongTouch, TheAppendixFollowsTheNotesAndReadsBack) {
    const Dotyk d = dotyk();
    // After the pairs come the marker, version 1, note count 3, a hold and velocity per note, then
    // pedal count 3 and a time and 0/1 state per change.
    const std::string tekst = TekstUtworu("Moja_piosenka", "2010", 3, kDzwieki, kPauzy, &d);
    EXPECT_EQ(tekst, "Moja_piosenka 2010 3 c.wav 380 e.wav 0 c.wav 1150 "
                     "@dotyk 1 3 200 100 ? 64 1500 - 3 0 1 350 0 900 1 ");
    Utwor u;
    std::string blad;
    ASSERT_EQ(CzytajUtwor(tekst, u, blad), Wczytanie::Ok) << blad;
    EXPECT_EQ(u.dotyk, d);
    EXPECT_EQ(u.pominietyDotyk, "");
    EXPECT_EQ(u.pauzy, (std::vector<int>{380, 0, 1150}));
}

TEST(SongTouch, AReaderOfThePlainFormatSeesTheSameSong) {
    const Dotyk d = dotyk();
    const ProstyUtwor z = czytajJakDawniej(TekstUtworu("T_x", "1999", 3, kDzwieki, kPauzy, &d));
    const ProstyUtwor bez = czytajJakDawniej(TekstUtworu("T_x", "1999", 3, kDzwieki, kPauzy));
    EXPECT_EQ(z.tytul, "T_x");
    EXPECT_EQ(z.tytul, bez.tytul);
    EXPECT_EQ(z.rok, bez.rok);
    EXPECT_EQ(z.dzwieki, bez.dzwieki);
    EXPECT_EQ(z.pauzy, bez.pauzy);
}

TEST(SongTouch, NothingKnownWritesTheSongAsItAlwaysWas) {
    Dotyk nic;
    // Default notes and no pedal carry nothing known, so no appendix is written and the text
    // equals the one without a Dotyk.
    nic.nuty.assign(3, DotykNuty{});
    EXPECT_EQ(TekstUtworu("T", "1", 3, kDzwieki, kPauzy, &nic),
              TekstUtworu("T", "1", 3, kDzwieki, kPauzy));
    // A song of no notes with the pedal alone keeps it.
    Dotyk pedal;
    pedal.pedal = {{0, true}};
    // With zero notes the pedal alone still writes the appendix: version 1, 0 notes, 1 change at
    // time 0 with state 1.
    EXPECT_EQ(TekstUtworu("T", "1", 0, nullptr, nullptr, &pedal), "T 1 0 @dotyk 1 0 1 0 1 ");
}

TEST(SongTouch, OtherTokensAfterTheNotesArePassedOverSilently) {
    Utwor u;
    std::string blad;
    // Without the leading @ this is not the marker, so the trailing tokens are neither parsed nor
    // reported.
    ASSERT_EQ(CzytajUtwor("T 1 1 a.wav 5 dotyk 1 1 ? - 0", u, blad), Wczytanie::Ok);
    EXPECT_TRUE(u.dotyk.nuty.empty());
    EXPECT_EQ(u.pominietyDotyk, "");
}

// A wrong appendix leaves the song whole, without its touch, and says where.
TEST(SongTouch, AWrongAppendixIsSkippedAndSaysWhere) {
    // Columns count from 1 over the whole text: the 14-character prefix puts "@dotyk" at 15 and
    // the version at 22. A missing field is reported just past the end, as 21 for a bare "@dotyk".
    struct Case {
        const char *ogon;
        const char *powod;
    } cases[] = {
        {"@dotyk", "kolumna 21: brak pola: wersja zapisu dotyku"},
        {"@dotyk 2 1 ? - 0", "kolumna 22: zapis dotyku w wersji 2, której ten program nie zna"},
        {"@dotyk 1 2 ? - 0", "kolumna 24: zapis dotyku opisuje 2 nut, a utwór ma 1"},
        {"@dotyk 1 1 x - 0", "kolumna 26: czas trzymania nuty nr 1 (\"x\") musi być"},
        {"@dotyk 1 1 -5 - 0", "kolumna 26: czas trzymania nuty nr 1 (\"-5\")"},
        {"@dotyk 1 1 ? 0 0", "kolumna 28: prędkość nuty nr 1 (\"0\") musi być liczbą od 1 do 127"},
        {"@dotyk 1 1 ? 128 0", "kolumna 28: prędkość nuty nr 1 (\"128\")"},
        {"@dotyk 1 1 ? -", "kolumna 29: brak pola: ilość zmian pedału"},
        {"@dotyk 1 1 ? - 2 5 1", "kolumna 35: brak pola: czas zmiany pedału nr 2"},
        {"@dotyk 1 1 ? - 1 5 2",
         "kolumna 34: stan zmiany pedału nr 1 (2) musi być liczbą od 0 do 1"},
        {"@dotyk 1 1 ? - 2 5 1 4 0", "kolumna 36: czas zmiany pedału nr 2 (4) jest wcześniejszy"},
    };
    for (const Case &c : cases) {
        Utwor u;
        std::string blad;
        const std::string tekst = std::string("T 1 1 a.wav 5 ") + c.ogon;
        ASSERT_EQ(CzytajUtwor(tekst, u, blad), Wczytanie::Ok) << tekst;
        EXPECT_EQ(u.dzwieki, std::vector<std::string>{"a.wav"});
        EXPECT_EQ(u.pauzy, std::vector<int>{5});
        EXPECT_EQ(u.dotyk, Dotyk()) << tekst;
        // The reason need only contain the expected text, so several cases give just a prefix of a
        // longer message.
        EXPECT_NE(u.pominietyDotyk.find(c.powod), std::string::npos)
            << tekst << "\ngot: " << u.pominietyDotyk;
    }
}

// The moments of a song: at one time the pedal first, then releases, then
// starts; a note ending the song cuts off whatever would follow its start.
TEST(SongTouch, TheMomentsComeInTheOrderTheyWerePlayed) {
    // Each moment is shown as its time and a mark: v for pedal down, ^ for up, -n for releasing
    // note n, +n for starting it, then the song's end after the bar.
    auto opis = [](const Przebieg &p) {
        std::string s;
        for (const Chwila &c : p.chwile)
            s += std::to_string(c.ms) + (c.rodzaj == Chwila::Pedal ? (c.wcisniety ? "v " : "^ ")
                                         : c.rodzaj == Chwila::Puszczenie
                                             ? "-" + std::to_string(c.nuta) + " "
                                             : "+" + std::to_string(c.nuta) + " ");
        return s + "| " + std::to_string(p.koniec);
    };
    // Second case: note 0 starts at 0 and is held 100, and note 1 starts at 100 and is held 50. At
    // 100 the pedal change comes first, then the release of 0, then the start of 1. The end is 100
    // + 300 = 400.
    struct Case {
        const char *utwor;
        const char *chwile;
    } cases[] = {
        {"T 1 2 a 100 b 300 ", "0+0 100+1 | 400"},
        {"T 1 2 a 100 b 300 @dotyk 1 2 100 - 50 - 2 100 1 150 0 ",
         "0+0 100v 100-0 100+1 150^ 150-1 | 400"},
        {"T 1 3 a 100 b 9999 c 5 @dotyk 1 3 500 - 50 - ? - 2 0 1 100 0 ",
         "0v 0+0 100^ 100+1 | 100"},
        {"T 1 0 @dotyk 1 0 1 20 1 ", "20v | 0"},
    };
    for (const Case &c : cases) {
        Utwor u;
        std::string blad;
        ASSERT_EQ(CzytajUtwor(c.utwor, u, blad), Wczytanie::Ok) << c.utwor << blad;
        EXPECT_EQ(opis(PrzebiegUtworu(u)), c.chwile) << c.utwor;
    }
}

} // namespace
