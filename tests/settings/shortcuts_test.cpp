// The arrow-key shortcuts: their overview and menu (Klaw), a sound bound to
// an arrow (Skrot) and a slot cleared (SkrotUsun), driven by scripted input.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "settings/shortcuts.h"
#include "settings_fixture.h"

using testing_support::banner;

namespace {

// Where only this program checks the answer, its warning says a key is awaited.
const std::string kZakresCzeka = testing_support::kOutOfRange + testing_support::kAnyKey;
// Printed after a slot is chosen, and after a yes to the overwrite question; every case that gets
// as far as the level prompt has it in its expected tail.
const std::string kPoziomy = "Wybierz poziom, z którego weźmiesz dźwięk: \n"
                             "    1. Pierwszy\n    2. Drugi\n    3. Trzeci\n";
// Asked only when the chosen slot already holds a sound. Per the cases, only "n" or "N" refuses
// it; "t" and any other character go on to the level prompt.
const std::string kNadpisac = "Chcesz napewno nadpisać skrót?(t/n)\n";

// Slot order is fixed: index 0 is up, 1 left, 2 down, 3 right. The same order runs through the
// settings vectors and the saved file, so a shuffled label would mislabel every expected screen.
const char *const kLabels[4] = {"w gore", "w lewo", "w dol", "w prawo"};

// "0" in a slot means no sound and is shown as "Brak". Any other string, "0.wav" included, is
// shown as it stands.
std::string shown(const std::string &slot) {
    return slot == "0" ? "Brak" : slot;
}

// Skrot's first screen for the given slots.
std::string skrotHead(const std::vector<std::string> &slots) {
    // Starts with the banner, so every expected Skrot output begins on a freshly drawn screen.
    std::string s = banner() + "Ktory skrót chcesz zmienić?\n";
    // Always reads exactly four entries, so every slots vector passed in must have at least four.
    // All the Case vectors have exactly four.
    for (int i = 0; i < 4; ++i)
        s += "    " + std::to_string(i + 1) + ". " + kLabels[i] + " - " + shown(slots[i]) + "\n";
    return s;
}

// The count comes from names.size(). An empty list gives "Wykryto 0 dźwięków!" and the prompt with
// no entries, which is kNone. Entries are numbered from 1.
std::string soundList(const std::vector<std::string> &names) {
    std::string s = "Wykryto " + std::to_string(names.size()) + " dźwięków!\nWybierz dzwiek: \n";
    for (std::size_t k = 0; k < names.size(); ++k)
        s += "    " + std::to_string(k + 1) + ". " + names[k] + "\n";
    return s;
}

} // namespace

// --- Shortcut overview --------------------------------------------------------

TEST_F(SettingsTest, ShortcutOverview) {
    // After piano(), level 2 lists mi.wav and si.wav, as BindSlotTwoFromLevelTwo shows.
    piano();
    // Only slot 2 is bound, so the overview shows one "Dźwięk:" line and three "Brak!" lines.
    settings(5, 0, 7, {"0", "si.wav", "0", "0"});
    // "0" leaves the shortcut menu after its first draw.
    input("0\n");
    Klaw();
    // Empty slots have two spaces before "Brak!" and bound slots one before "Dźwięk:". The exact
    // match pins that spacing.
    EXPECT_EQ(out(), banner() + kKlawPomoc +
                         "Skrót nr 1: Strzałka w gore:  Brak!\n"
                         "Skrót nr 2: Strzałka w lewo: Dźwięk: si.wav!\n"
                         "Skrót nr 3: Strzałka w dol:  Brak!\n"
                         "Skrót nr 4: Strzałka w prawo:  Brak!\n" +
                         kKlawMenu);
    // Looking at the overview saves nothing, so the file reads as kNoFile, the value every
    // save-free case expects.
    EXPECT_EQ(confing(), kNoFile);
}

// Input trace: menu 1 then slot 2, level 2, sound 2 binds si.wav; menu 2 then slot 3 clears
// la.wav; the rejected 9 redraws; 0 leaves. Slot 2 ends up as si.wav even though "zzz…" follows
// the "1", so the rest of that line is dropped before Skrot reads its slot. The "x" after "2" goes
// the same way.
TEST_F(SettingsTest, ShortcutMenuRunsItsScreensAndShowsTheNewState) {
    const std::string kBound = "Skrót nr 1: Strzałka w gore: Dźwięk: do.wav!\n"
                               "Skrót nr 2: Strzałka w lewo: Dźwięk: si.wav!\n"
                               "Skrót nr 3: Strzałka w dol: Dźwięk: la.wav!\n"
                               "Skrót nr 4: Strzałka w prawo:  Brak!\n";
    const std::string kCleared = "Skrót nr 1: Strzałka w gore: Dźwięk: do.wav!\n"
                                 "Skrót nr 2: Strzałka w lewo: Dźwięk: si.wav!\n"
                                 "Skrót nr 3: Strzałka w dol:  Brak!\n"
                                 "Skrót nr 4: Strzałka w prawo:  Brak!\n";
    piano();
    settings(5, 0, 7, {"do.wav", "0", "la.wav", "0"});
    // Bind slot 2 ("1" with a long word), clear slot 3, a wrong word, then leave.
    input("1zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\n2\n2\n2\n2x\n3\n9\n0\n");
    // The clear is followed by a redraw, and the rejected 9 by another, so the output ends with
    // two identical overviews in the cleared state.
    Klaw();
    const std::string start = banner() + kKlawPomoc;
    const std::string out = this->out();
    const std::string expectedEnd = start + kCleared + kKlawMenu + start + kCleared + kKlawMenu;
    // Guards the substr below: a shorter output would make the start offset wrap around as size_t.
    ASSERT_GE(out.size(), expectedEnd.size());
    EXPECT_EQ(out.substr(out.size() - expectedEnd.size()), expectedEnd);
    // The bound state (slots 1–3 filled) must appear somewhere, between the bind and the clear.
    EXPECT_NE(out.find(start + kBound + kKlawMenu), std::string::npos);
    // The clear only set slot 3 back to "0"; slot 2 keeps the sound bound earlier in the same run.
    EXPECT_EQ(slots(), (std::vector<std::string>{"do.wav", "si.wav", "0", "0"}));
    // The saved file is the three numbers given to settings(), then the four slots, each followed
    // by a space.
    EXPECT_EQ(confing(), "5 0 7 do.wav si.wav 0 0 ");
    // No keys were queued, so this must stay 0: a successful bind and clear ask for no key, as the
    // BindCases and ClearCases also check.
    EXPECT_EQ(keysPastEnd(), 0);
}

// "3" opens the sound test, the first "0" leaves it and the second "0" leaves the menu.
TEST_F(SettingsTest, ShortcutMenuEntryThreeRunsTheSoundTest) {
    piano();
    input("3\n0\n0\n");
    Klaw();
    const std::string overview = banner() + kKlawPomoc + kBezSkrotow + kKlawMenu;
    const std::string out = this->out();
    const std::string soundTest = banner() + "Który dźwięk chcesz zagrać: \n";
    // rfind with position 0 is a prefix test: the output must start with the overview.
    ASSERT_EQ(out.rfind(overview, 0), 0u);
    // The sound test's screen must start right after the first overview, with nothing in between.
    EXPECT_EQ(out.find(soundTest), overview.size());
    // Room for the opening overview and the one drawn on return, so the substr below cannot wrap.
    ASSERT_GE(out.size(), 2 * overview.size());
    EXPECT_EQ(out.substr(out.size() - overview.size()), overview);
    EXPECT_EQ(confing(), kNoFile);
}

// Empty input ends at the first prompt after one draw. "x\n" is a wrong word that causes one
// redraw before input runs out, hence 2 draws.
TEST_F(SettingsTest, ShortcutMenuLeavesAtEndOfInput) {
    for (const char *in : {"", "x\n"}) {
        SCOPED_TRACE(in);
        // The loop reuses one test's output, so it must be cleared or the second case would see
        // the first's screen too.
        clearOutput();
        input(in);
        Klaw();
        const std::string screen = banner() + kKlawPomoc + kBezSkrotow + kKlawMenu;
        EXPECT_EQ(out(), repeat(screen, in[0] ? 2 : 1));
    }
}

// --- Binding a sound ------------------------------------------------------------

TEST_F(SettingsTest, BindSlotTwoFromLevelTwo) {
    // Slot 2 starts empty, so there is no overwrite question; level 2 then sound 2 of its two
    // picks si.wav.
    piano();
    input("2\n2\n2\n");
    Skrot();
    EXPECT_EQ(out(), banner() +
                         "Ktory skrót chcesz zmienić?\n"
                         "    1. w gore - Brak\n    2. w lewo - Brak\n"
                         "    3. w dol - Brak\n    4. w prawo - Brak\n"
                         "Wybierz poziom, z którego weźmiesz dźwięk: \n"
                         "    1. Pierwszy\n    2. Drugi\n    3. Trzeci\n"
                         "Wykryto 2 dźwięków!\nWybierz dzwiek: \n    1. mi.wav\n    2. si.wav\n");
    // The bind changes only slot 2.
    EXPECT_EQ(slots(), (std::vector<std::string>{"0", "si.wav", "0", "0"}));
    EXPECT_EQ(confing(), "5 0 7 0 si.wav 0 0 ");
    EXPECT_EQ(keysPastEnd(), 0);
}

// Each case gets a fresh file, output and one queued key. A warning that waits for a key consumes
// it, while a bind, a refusal or running out of input leaves it.
TEST_F(SettingsTest, BindCases) {
    // With all slots empty, the overwrite question is never asked.
    const std::vector<std::string> kEmpty = {"0", "0", "0", "0"};
    // Slot 3 is empty here, so "3" binds without the question while 1, 2 and 4 trigger it. Trace
    // for "1 x 1 4": slot 1 holds re.wav, "x" counts as a yes, level 1 lists four sounds, and 4
    // picks do2.wav.
    const std::vector<std::string> kBound = {"re.wav", "la.wav", "0", "fa.wav"};
    const std::string kLevel2 = soundList({"mi.wav", "si.wav"});
    // An out-of-range level, including 9, 0 and the lowest int, is not rejected at the level
    // prompt. It lists zero sounds, and the following "1" is then out of range.
    const std::string kNone = soundList({});
    struct Case {
        const char *name;
        std::vector<std::string> before;
        std::string in;
        // Only text after the slot list; the head is rebuilt from before by skrotHead.
        std::string tail; // after the slot list
        // True when the case ends in a warning that waits for a key, which consumes the queued
        // 'q'.
        bool waits;
        // The slots after the call; cases that fail or are refused keep before unchanged.
        std::vector<std::string> after;
        // The saved file's text, or kNoFile when nothing may be saved.
        std::string file;
    } cases[] = {
        {"slot 5", kEmpty, "5\n", testing_support::kOutOfRange, true, kEmpty, kNoFile},
        {"slot 0", kEmpty, "0\n", testing_support::kOutOfRange, true, kEmpty, kNoFile},
        {"slot -1", kEmpty, "-1\n", testing_support::kOutOfRange, true, kEmpty, kNoFile},
        {"slot not a number", kEmpty, "w\n", testing_support::kOutOfRange, true, kEmpty, kNoFile},
        {"overwrite refused with N", kBound, "2\nN\n", kNadpisac, false, kBound, kNoFile},
        {"overwrite refused with n", kBound, "4 n\n", kNadpisac, false, kBound, kNoFile},
        {"overwrite with t", kBound, "2\nt\n3\n1\n",
         kNadpisac + kPoziomy + soundList({"sol.wav", "la.wav"}), false,
         std::vector<std::string>{"re.wav", "sol.wav", "0", "fa.wav"},
         "5 0 7 re.wav sol.wav 0 fa.wav "},
        {"overwrite with any other character", kBound, "1 x 1 4\n",
         kNadpisac + kPoziomy + soundList({"do.wav", "re.wav", "fa.wav", "do2.wav"}), false,
         std::vector<std::string>{"do2.wav", "la.wav", "0", "fa.wav"},
         "5 0 7 do2.wav la.wav 0 fa.wav "},
        {"empty slot asks nothing", kBound, "3\n2\n1\n", kPoziomy + kLevel2, false,
         std::vector<std::string>{"re.wav", "la.wav", "mi.wav", "fa.wav"},
         "5 0 7 re.wav la.wav mi.wav fa.wav "},
        {"sound 3 of two", kBound, "3\n2\n3\n", kPoziomy + kLevel2 + kZakresCzeka, true, kBound,
         kNoFile},
        {"sound 0", kBound, "3\n2\n0\n", kPoziomy + kLevel2 + kZakresCzeka, true, kBound, kNoFile},
        {"sound not a number", kBound, "3\n2\nmi\n", kPoziomy + kLevel2 + kZakresCzeka, true,
         kBound, kNoFile},
        {"level beyond the levels", kEmpty, "1\n9\n1\n", kPoziomy + kNone + kZakresCzeka, true,
         kEmpty, kNoFile},
        {"level 0", kEmpty, "1\n0\n1\n", kPoziomy + kNone + kZakresCzeka, true, kEmpty, kNoFile},
        {"lowest level number", kEmpty, "1\n-2147483648\n1\n", kPoziomy + kNone + kZakresCzeka,
         true, kEmpty, kNoFile},
        {"level not a number", kEmpty, "1\nDrugi\n", kPoziomy + kZakresCzeka, true, kEmpty,
         kNoFile},
        {"end at the slot", kBound, "", "", false, kBound, kNoFile},
        {"end at the question", kBound, "2\n", kNadpisac, false, kBound, kNoFile},
        {"end at the level", kBound, "3\n", kPoziomy, false, kBound, kNoFile},
        {"end at the sound", kBound, "3\n2\n", kPoziomy + kLevel2, false, kBound, kNoFile},
    };
    piano();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removed so confing() shows only this case's save. settings() cannot be writing the file,
        // since save-free cases expect kNoFile right after it.
        std::filesystem::remove("Confing.tdf");
        clearOutput();
        settings(5, 0, 7, c.before);
        input(c.in);
        // A single key. keysLeft() below tells whether Skrot waited for it.
        keys({{'q'}});
        Skrot();
        // Every case, even empty input, prints the slot list first.
        EXPECT_EQ(out(), skrotHead(c.before) + c.tail);
        // 0 means the warning waited and took 'q'; 1 means no key was read.
        EXPECT_EQ(keysLeft(), c.waits ? 0 : 1);
        EXPECT_EQ(slots(), c.after);
        EXPECT_EQ(confing(), c.file);
    }
}

// --- Clearing a slot --------------------------------------------------------------

TEST_F(SettingsTest, ClearScreenText) {
    // Slot 2 is empty and shown as "Brak" in the clear list, the same as on the other screens.
    settings(5, 0, 7, {"do.wav", "0", "si.wav", "la.wav"});
    input("3\n");
    // "3" clears the down slot, which held si.wav.
    SkrotUsun();
    EXPECT_EQ(out(), banner() +
                         "Który dźwięk chcesz usunąć: \n"
                         "    1. Strzałka w gore - do.wav\n    2. Strzałka w lewo - Brak\n"
                         "    3. Strzałka w dol - si.wav\n    4. Strzałka w prawo - la.wav\n" +
                         testing_support::kListEnd);
    // The clear is saved at once, with slot 3 set back to "0".
    EXPECT_EQ(confing(), "5 0 7 do.wav 0 0 la.wav ");
}

// From the cases: 0 cancels; 3 and 4 clear their slot; 2, though already empty, still saves; 9 and
// -1 warn but wait for no key; a word counts as 0; empty input saves nothing.
TEST_F(SettingsTest, ClearCases) {
    const std::vector<std::string> kBound = {"do.wav", "0", "si.wav", "la.wav"};
    struct Case {
        const char *in;
        std::string tail;
        std::vector<std::string> after;
        std::string file;
    } cases[] = {
        {"0\n", "", kBound, kNoFile},
        {"3\n", "", {"do.wav", "0", "0", "la.wav"}, "5 0 7 do.wav 0 0 la.wav "},
        {"4\n", "", {"do.wav", "0", "si.wav", "0"}, "5 0 7 do.wav 0 si.wav 0 "},
        {"2\n", "", kBound, "5 0 7 do.wav 0 si.wav la.wav "}, // already empty: saved again
        {"9\n", testing_support::kOutOfRange, kBound, kNoFile},
        {"-1\n", testing_support::kOutOfRange, kBound, kNoFile},
        {"abc\n", "", kBound, kNoFile}, // no number counts as 0
        {"", "", kBound, kNoFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        std::filesystem::remove("Confing.tdf");
        clearOutput();
        settings(5, 0, 7, kBound);
        input(c.in);
        keys({{'q'}});
        SkrotUsun();
        const std::string out = this->out();
        // Only the text after the list's end is compared, so the list itself needs no rebuilding
        // per case.
        const auto listEnd = out.find(testing_support::kListEnd);
        // Stops the case before npos would be used as an offset in substr.
        ASSERT_NE(listEnd, std::string::npos);
        EXPECT_EQ(out.substr(listEnd + testing_support::kListEnd.size()), c.tail);
        // Holds for every outcome, warnings included: clearing never consumes the queued key.
        EXPECT_EQ(keysLeft(), 1); // never waits for a key
        EXPECT_EQ(slots(), c.after);
        EXPECT_EQ(confing(), c.file);
    }
}
