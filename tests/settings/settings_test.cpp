// The options menu and the colour screens, and the screens that return at
// once after a save that fails, driven by scripted input and keys.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "settings/options.h"
#include "settings/shortcuts.h"
#include "settings_fixture.h"
#include "shell/screen.h"

using testing_support::banner;

namespace {

// The options menu: entries 1 to 4 open the letter colour, background colour, volume and shortcut
// screens.
const std::string kOpcje = "Co chcesz zmienić?\n    1. Kolor liter\n    2. Kolor tła\n    3. "
                           "Domyślną głośność\n    4. Skróty klawiszowe\n" +
                           testing_support::kOptionsMenuEnd;

const std::string kPytanieLitery = " Na jaki kolor chcesz zmienić kolor liter? \n";
const std::string kPytanieTlo = " Na jaki kolor chcesz zmienić kolor tła? \n";
// The sixteen colours by menu number; a choice is stored one lower, so menu 2 becomes background 1
// and menu 16 becomes letters 15.
const std::string kListaKolorow = "   1. Czarny\n"
                                  "   2. Ciemnoniebieski\n"
                                  "   3. Ciemnozielony    \n"
                                  "   4. Ciemnoseledynowy\n"
                                  "   5. Ciemnoczerwony\n"
                                  "   6. Ciemnoróżowy \n"
                                  "   7. Brązowy\n"
                                  "   8. Jasnoszary\n"
                                  "   9. Ciemnoszary\n"
                                  "   10. Niebieski\n"
                                  "   11. Zielony\n"
                                  "   12. Seledynowy\n"
                                  "   13. Czerwony\n"
                                  "   14. Różowy\n"
                                  "   15. źółty\n"
                                  "   16. Biały\n" +
                                  testing_support::kColoursEnd;

} // namespace

// --- Colour screens ---------------------------------------------------------

TEST_F(SettingsTest, ColourScreens) {
    // Each case runs one colour screen from the colours given: 0 or end of input returns silently;
    // 17, -3, text or an int overflow prints kZly and waits for a key without saving; the other
    // field's colour is refused without a key; any valid colour, even the current one, asks
    // kAskChange and saves whatever key answers, applying the colour only for 't' or 'T'.
    const std::string kZly = "Zły wybór\n";
    const std::string kRefused = "Zmiany nie zostaną wprowadzone!\n";
    struct Case {
        const char *name;
        bool letters; // KolorL, else KolorT
        int bg, fg;   // before
        std::string in;
        int key; // the one key queued
        std::string tail;
        bool waits; // the key is read
        int bgAfter, fgAfter;
        std::string file;
    } cases[] = {
        {"L 0 leaves", true, 0, 7, "0\n", 't', "", false, 0, 7, kNoFile},
        {"T 0 leaves", false, 0, 7, "0\n", 't', "", false, 0, 7, kNoFile},
        {"L 17", true, 0, 7, "17\n", 't', kZly, true, 0, 7, kNoFile},
        {"T 17", false, 0, 7, "17\n", 't', kZly, true, 0, 7, kNoFile},
        {"L -3", true, 0, 7, "-3\n", 't', kZly, true, 0, 7, kNoFile},
        {"T -3", false, 0, 7, "-3\n", 't', kZly, true, 0, 7, kNoFile},
        {"L not a number", true, 0, 7, "abc\n", 't', kZly, true, 0, 7, kNoFile},
        {"L too big for int", true, 0, 7, "99999999999\n", 't', kZly, true, 0, 7, kNoFile},
        {"L end of input", true, 0, 7, "", 't', "", false, 0, 7, kNoFile},
        {"T end of input", false, 0, 7, "", 't', "", false, 0, 7, kNoFile},
        {"L the background's colour", true, 0, 7, "1\n", 't', kRefused, false, 0, 7, kNoFile},
        {"T the letters' colour", false, 0, 7, "8\n", 't', kRefused, false, 0, 7, kNoFile},
        {"L 16 with T", true, 0, 7, "16\n", 'T', testing_support::kAskChange, true, 0, 15,
         "5 0 15 0 0 0 0 "},
        {"T 16 with T", false, 0, 7, "16\n", 'T', testing_support::kAskChange, true, 15, 7,
         "5 15 7 0 0 0 0 "},
        {"T 2 with t", false, 0, 7, "2\n", 't', testing_support::kAskChange, true, 1, 7,
         "5 1 7 0 0 0 0 "},
        {"L 3 with n saves anyway", true, 0, 7, "3\n", 'n', testing_support::kAskChange, true, 0, 7,
         "5 0 7 0 0 0 0 "},
        {"T 5 with x saves anyway", false, 4, 9, "5\n", 'x', testing_support::kAskChange, true, 4,
         9, "5 4 9 0 0 0 0 "},
        {"L the same colour", true, 0, 7, "8\n", 't', testing_support::kAskChange, true, 0, 7,
         "5 0 7 0 0 0 0 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removed for each case, so confing() returns kNoFile exactly when the screen did not
        // save.
        std::filesystem::remove("Confing.tdf");
        clearOutput();
        // Volume 5, so every saved file starts with "5 ".
        settings(5, c.bg, c.fg);
        input(c.in);
        keys({{c.key}});
        c.letters ? KolorL() : KolorT();
        EXPECT_EQ(out(),
                  banner() + (c.letters ? kPytanieLitery : kPytanieTlo) + kListaKolorow + c.tail);
        // A case that waits must read its one queued key; a case that does not leaves it unread.
        EXPECT_EQ(keysLeft(), c.waits ? 0 : 1);
        EXPECT_EQ(Konfiguracja[1], c.bgAfter);
        EXPECT_EQ(Konfiguracja[2], c.fgAfter);
        EXPECT_EQ(confing(), c.file);
    }
}

// --- Options menu -------------------------------------------------------------

TEST_F(SettingsTest, OptionsMenuCountsTheFirstCharacterOnly) {
    // Only the first character of a line picks an entry, so "1abc" acts as 1 and "0zzz" leaves;
    // unknown entries such as 9 and x redraw the menu, and end of input leaves it. Each sub-screen
    // returns to a redrawn menu.
    struct Case {
        const char *in;
        std::string out;
    } cases[] = {
        {"1abc\n0\n0\n",
         banner() + kOpcje + banner() + kPytanieLitery + kListaKolorow + banner() + kOpcje},
        {"9\nx\n0\n", repeat(banner() + kOpcje, 3)},
        {"0zzz\n", banner() + kOpcje},
        {"", banner() + kOpcje},
        {"1\n", banner() + kOpcje + banner() + kPytanieLitery + kListaKolorow + banner() + kOpcje},
        {"2\n", banner() + kOpcje + banner() + kPytanieTlo + kListaKolorow + banner() + kOpcje},
        {"3\n", banner() + kOpcje + banner() + kGlos + banner() + kOpcje},
        {"4\n",
         banner() + kOpcje + banner() + kKlawPomoc + kBezSkrotow + kKlawMenu + banner() + kOpcje},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        clearOutput();
        input(c.in);
        // No keys are queued, and keysPastEnd() of 0 shows that none of these paths reads a key.
        keys({});
        Opcje();
        EXPECT_EQ(out(), c.out);
        EXPECT_EQ(keysPastEnd(), 0);
        // None of these paths saves the file.
        EXPECT_EQ(confing(), kNoFile);
    }
}

// After menu colour 16 is confirmed with 'T', the menu is drawn again in the new letter colour.
TEST_F(SettingsTest, OptionsMenuRedrawsInTheNewLetterColour) {
    input("1\n16\n0\n");
    keys({{'T'}});
    Opcje();
    EXPECT_EQ(out(), banner() + kOpcje + banner() + kPytanieLitery + kListaKolorow +
                         testing_support::kAskChange + banner() + kOpcje);
    EXPECT_EQ(Konfiguracja[2], 15);
    // The attribute is background times 16 plus letters: 0 * 16 + 15.
    EXPECT_EQ(currentAttribute(), 0 * 16 + 15);
    EXPECT_EQ(confing(), "5 0 15 0 0 0 0 ");
}

// Screens that return at once after their save wait for a key when it fails,
// so that the next screen does not clear the message away unread.
TEST_F(SettingsTest, FailedSaveWaitsForAKeyBeforeTheScreenGoes) {
    // Each case names a screen that saves and then returns, the input that reaches its save, and
    // the keys it reads; the colour screens read the confirmation key before the key that the
    // failure waits for.
    struct Case {
        const char *name;
        void (*screen)();
        const char *typed;
        std::vector<testing_support::Key> keys;
    } cases[] = {
        {"KolorL", KolorL, "16\n", {{'t'}, {'k'}}},
        {"KolorT", KolorT, "2\n", {{'n'}, {'k'}}},
        {"Skrot", Skrot, "1\n1\n1\n", {{'k'}}},
        {"SkrotUsun", SkrotUsun, "3\n", {{'k'}}},
    };
    // Created once and kept for every case, so each save fails for the same reason, a directory in
    // the file's place.
    std::filesystem::create_directory("Confing.tdf");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Levels and sounds are set again in each case because resetState at the end of the loop
        // clears them; Skrot's "1\n1\n1\n" reaches a save, and SkrotUsun removes slot 3.
        levels({{"Pierwszy", "p"}});
        keyMap({{"a.wav", 'a', 0}});
        settings(5, 0, 7);
        input(c.typed);
        keys(c.keys);
        clearOutput();
        c.screen();
        EXPECT_NE(out().find(testing_support::kConfingNotSaved + testing_support::kDirectoryReason +
                             "\n" + testing_support::kAnyKey),
                  std::string::npos)
            << out();
        // Every queued key is read, the last one by the wait after the failure message, and none
        // is read past the end.
        EXPECT_EQ(keysLeft(), 0);
        EXPECT_EQ(keysPastEnd(), 0);
        // Clears the globals the screen changed, ready for the next case.
        testing_support::resetState();
    }
}
