// Settings through the real program: kept between runs, shared by two copies,
// and heard in piano mode.
#include <gtest/gtest.h>
#include <string>

#include "support/answer.h"
#include "support/e2e.h"
#include "support/screens.h"
#include "support/wav.h"

using testing_support::answer;
using testing_support::kAskChange;
using testing_support::kColoursEnd;
using testing_support::kConfingDefault;
using testing_support::kConfingLoud;
using testing_support::kListEnd;
using testing_support::kMainMenuEnd;
using testing_support::kOneLevel;
using testing_support::kOneLevelShown;
using testing_support::kOptionsMenuEnd;
using testing_support::kShortcutMenuEnd;
using testing_support::kVolumeSet;
using testing_support::Session;
using testing_support::TempDir;

// Two runs of the program over the same directory: the first picks white letters and 40% volume,
// the second checks that both were kept.
TEST(SettingsE2E, ColourAndVolumeAreKeptForTheNextRun) {
    TempDir d;
    d.write("Keys.tdf", "0");
    d.write("Levels.tdf", kOneLevel);
    d.write("Confing.tdf", kConfingDefault);
    {
        Session s(d.path());
        // Main menu entry 2 opens the options, where entry 1 is the letter colour; each answer
        // call continues from the position returned by the one before it.
        std::size_t at = answer(s, kMainMenuEnd, "2\n", 0);
        at = answer(s, kOptionsMenuEnd, "1\n", at);
        at = answer(s, kColoursEnd, "16\n", at);
        // 't' confirms the colour change at the kAskChange question.
        at = answer(s, kAskChange, "t", at);
        at = answer(s, kOptionsMenuEnd, "3\n", at);
        // Waits for the last entry of the volume list, then picks entry 4, 40%.
        at = answer(s, "    10. 100% \n", "4\n", at);
        at = answer(s, kVolumeSet, "k", at);
        at = answer(s, kOptionsMenuEnd, "0\n", at);
        answer(s, kMainMenuEnd, "0\n", at);
        EXPECT_EQ(s.finish(), 0);
    }
    // Menu colour 16 is stored as 15, one below its menu number, and volume entry 4 is stored as
    // 4.
    EXPECT_EQ(d.read("Confing.tdf"), "4 0 15 0 0 0 0 ");
    Session s(d.path());
    // Piano mode shows the volume; the background screen refuses white,
    // which is now the letter colour.
    std::size_t at = answer(s, kMainMenuEnd, "1\n", 0);
    // The escape key leaves piano mode once the kept volume is shown.
    at = answer(s, "Głośność: 40%!\n", "\x1b", at);
    at = answer(s, kMainMenuEnd, "2\n", at);
    at = answer(s, kOptionsMenuEnd, "2\n", at);
    at = answer(s, kColoursEnd, "16\n", at);
    // Background 16 would equal the letter colour that is now 15, so the change is refused and 0
    // leaves the screen.
    at = answer(s, "Zmiany nie zostaną wprowadzone!\n", "0\n", at);
    answer(s, kMainMenuEnd, "0\n", at);
    EXPECT_EQ(s.finish(), 0);
}

// Binds bell.wav to the left arrow, checks that the binding is saved at once, plays it once in
// piano mode, then removes it and expects the file to be as it was at the start.
TEST(SettingsE2E, BoundArrowPlaysInPianoModeUntilRemoved) {
    testing_support::Studio d;
    constexpr int kRate = testing_support::kWaveRate;
    d.sound("bell.wav", testing_support::tone(660, 300, kRate, 0.4f));
    d.write("Keys.tdf", "1 bell.wav b 0");
    d.write("Levels.tdf", "1 Dzwonki opis");
    d.write("Confing.tdf", kConfingLoud);
    Session s(d.path(), d.env());
    // Bind bell.wav to the left arrow (slot 2), from level 1.
    std::size_t at = answer(s, kMainMenuEnd, "2\n", 0);
    at = answer(s, kOptionsMenuEnd, "4\n", at);
    at = answer(s, kShortcutMenuEnd, "1\n", at);
    // The slot list ends with slot 4; entry 2 is the left arrow.
    at = answer(s, "    4. w prawo - Brak\n", "2\n", at);
    at = answer(s, "    1. Dzwonki\n", "1\n", at);
    at = answer(s, "    1. bell.wav\n", "1\n", at);
    at = answer(s, "Skrót nr 2: Strzałka w lewo: Dźwięk: bell.wav!\n", "", at);
    // The left arrow is the second slot, the file's fifth field.
    EXPECT_EQ(d.read("Confing.tdf"), "10 0 7 0 bell.wav 0 0 ");
    at = answer(s, kShortcutMenuEnd, "0\n", at);
    at = answer(s, kOptionsMenuEnd, "0\n", at);
    // In piano mode the left arrow plays it.
    at = answer(s, kMainMenuEnd, "1\n", at);
    // "\x1b[D" is the terminal's left-arrow escape sequence.
    at = answer(s, kOneLevelShown, "\x1b[D", at);
    at = answer(s, kOneLevelShown, "", at);
    s.typeAt({{400, "\x1b"}});
    // Remove it again.
    at = answer(s, kMainMenuEnd, "2\n", at);
    at = answer(s, kOptionsMenuEnd, "4\n", at);
    at = answer(s, kShortcutMenuEnd, "2\n", at);
    at = answer(s, kListEnd, "2\n", at);
    at = answer(s, "Skrót nr 2: Strzałka w lewo:  Brak!\n", "0\n", at);
    at = answer(s, kOptionsMenuEnd, "0\n", at);
    answer(s, kMainMenuEnd, "0\n", at);
    EXPECT_EQ(s.finish(), 0);
    // Removing the binding puts "0" back in the slot, so the file matches kConfingLoud again.
    EXPECT_EQ(d.read("Confing.tdf"), kConfingLoud);
    std::vector<float> out = d.captured();
    std::vector<double> heard = testing_support::onsets(out, kRate);
    // Exactly one sound starts in the captured audio, and its main frequency just after that start
    // is 660 within 5, the tone written as bell.wav.
    ASSERT_EQ(heard.size(), 1u) << "the arrow played its sound once";
    EXPECT_NEAR(testing_support::dominantFrequency(out, kRate, heard[0] + 20, heard[0] + 200), 660,
                5);
}

// Each copy keeps its own change; the later change of one setting wins.
TEST(SavesE2E, TwoCopiesChangingVolumeAndColourKeepBothChanges) {
    // Two copies share one directory: A saves volume 4, B saves letters 15 and keeps A's volume,
    // then A saves letters 12 and its later change replaces B's.
    TempDir d;
    d.write("Keys.tdf", "0");
    d.write("Levels.tdf", kOneLevel);
    d.write("Confing.tdf", kConfingDefault);
    Session a(d.path()), b(d.path());
    std::size_t at = answer(a, kMainMenuEnd, "2\n", 0);
    std::size_t bt = answer(b, kMainMenuEnd, "2\n", 0);
    at = answer(a, kOptionsMenuEnd, "3\n", at);
    at = answer(a, "    10. 100% \n", "4\n", at);
    at = answer(a, kVolumeSet, "k", at);
    at = a.waitFor(kOptionsMenuEnd, at);
    ASSERT_NE(at, std::string::npos) << a.out();
    // A's save is already on disk before B does anything.
    EXPECT_EQ(d.read("Confing.tdf"), "4 0 7 0 0 0 0 ");
    bt = answer(b, kOptionsMenuEnd, "1\n", bt);
    bt = answer(b, kColoursEnd, "16\n", bt);
    bt = answer(b, kAskChange, "t", bt);
    bt = answer(b, kOptionsMenuEnd, "0\n", bt);
    // B's save wrote its colour over the file as A left it, so A's volume 4 remains.
    EXPECT_EQ(d.read("Confing.tdf"), "4 0 15 0 0 0 0 ");
    // Copy B took copy A's volume into memory with its own save.
    bt = answer(b, kMainMenuEnd, "1\n", bt);
    // B's piano mode shows 40%, so B's own save took A's volume into memory as well.
    bt = answer(b, "Głośność: 40%!\n", "\x1b", bt);
    answer(b, kMainMenuEnd, "0\n", bt);
    // The same setting again, from copy A: the later change wins.
    a.type("1\n");
    at = answer(a, kColoursEnd, "12\n", at);
    at = answer(a, kAskChange, "t", at);
    at = answer(a, kOptionsMenuEnd, "0\n", at);
    answer(a, kMainMenuEnd, "0\n", at);
    EXPECT_EQ(a.finish(), 0);
    EXPECT_EQ(b.finish(), 0);
    // Menu colour 12 is stored as 11 and replaces B's 15, while the volume from A's first save
    // stays.
    EXPECT_EQ(d.read("Confing.tdf"), "4 0 11 0 0 0 0 ");
}
