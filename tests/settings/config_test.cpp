/*
 * Tests the loading and saving of Confing.tdf, a file of seven fields: volume, background colour,
 * letter colour and four shortcut slots. InitConfing reads the file into Glosnosc,
 * Konfiguracja[1], Konfiguracja[2] and Klawiszowe, writes progress lines to out() and warnings to
 * err(), and waits for one key after each warning. SaveConfing writes the values in memory back as
 * seven fields, each followed by a space. The globals are shared, so each case resets them and
 * writes the file itself before it loads, and queues exactly the keys that its warnings will read.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "settings/config.h"
#include "shell/state.h"
#include "support/harness.h"
#include "support/screens.h"

using testing_support::kAnyKey;
using testing_support::kConfingNotSaved;
using testing_support::kOpenFailed;
using testing_support::ScreenTest;

// Fixture for the load and save tests; ScreenTest supplies the file, output and key helpers used
// below.
class Config : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Runs after the base setup, so every test starts with the program globals cleared rather
        // than with settings loaded by an earlier test.
        testing_support::resetState();
    }
    // Copies the four slots Klawiszowe[0..3] into a vector, so a whole set of shortcuts can be
    // compared in one EXPECT_EQ.
    std::vector<std::string> slots() { return {Klawiszowe, Klawiszowe + 4}; }
};

// The three warnings InitConfing can write to err(): equal colours, background out of range, and
// letters out of range; the expected output is compared byte for byte, line breaks included.
const char kWarnEqual[] =
    "Uwaga! Zmienna określajaca tło i zmienna określajaca kolor liter są takie "
    "\nsame! Oba ustawienia zostaną zmienione na domyślne!\n";
const char kWarnBackground[] =
    "Uwaga! Zmienna określająca kolor tła jest poza zakresem! Ustawienia "
    "\nkoloru zostały zmienione na domyślne!\n";
const char kWarnLetters[] = "Uwaga! Zmienna określająca kolor liter jest poza zakresem! Ustawienia "
                            "\nkolori zostały zmienione na domyślne!\n";

// Any whitespace separates fields, and anything after the seventh field is ignored; each of the
// three layouts must give the same values and the same seven progress lines.
TEST_F(Config, LoadsSevenFieldsInAnyLayout) {
    for (const char *file :
         {"7 1 14 up.wav left.wav 0 right.wav ", "7\n1\n14\nup.wav\nleft.wav\n0\nright.wav\n",
          "  7   1\t14 up.wav   left.wav 0 right.wav and more text"}) {
        // Reset inside the loop, since each load fills the same globals that the previous layout
        // left behind.
        testing_support::resetState();
        writeFile("Confing.tdf", file);
        clearOutput();
        InitConfing();
        EXPECT_EQ(Glosnosc, 7);
        EXPECT_EQ(Konfiguracja[1], 1);
        EXPECT_EQ(Konfiguracja[2], 14);
        EXPECT_EQ(slots(), (std::vector<std::string>{"up.wav", "left.wav", "0", "right.wav"}));
        EXPECT_EQ(out(), testing_support::kOpeningConfing + testing_support::kOpenSucceeded +
                             "Wczytywanie głośności...\n"
                             "Wczytywanie koloru tła...\n"
                             "Wczytywanie koloru liter...\n"
                             "Wczytano skrót klawiszowy nr 1!\n"
                             "Wczytano skrót klawiszowy nr 2!\n"
                             "Wczytano skrót klawiszowy nr 3!\n"
                             "Wczytano skrót klawiszowy nr 4!\n");
        EXPECT_EQ(err(), "");
    }
}

// Cases give the colours in the file, the warnings expected in order, and the colours left
// afterwards; the number of warnings decides how many keys are queued.
TEST_F(Config, ColourChecks) {
    struct Case {
        int background, letters;
        std::string warnings;
        int endBackground, endLetters;
    } cases[] = {
        {3, 3, kWarnEqual, 0, 8},
        {20, 20, kWarnEqual, 0, 8},
        {16, 17, "", 16, 17},
        {-1, 7, kWarnBackground, 0, 8},
        {4, 18, kWarnLetters, 4, 8},
        // Compared once more after the range checks: never dark grey on dark grey.
        {8, 40, std::string(kWarnLetters) + kWarnEqual, 0, 8},
        {18, -5, std::string(kWarnBackground), 0, 8},
        {-1, -1, kWarnEqual, 0, 8},
    };
    for (const Case &c : cases) {
        testing_support::resetState();
        // Volume 12 and four "0" slots stay fixed; only the two colour fields vary between cases.
        writeFile("Confing.tdf", "12 " + std::to_string(c.background) + " " +
                                     std::to_string(c.letters) + " 0 0 0 0 ");
        // Counts how many distinct warning texts the case expects; no case expects the same text
        // twice.
        std::size_t warnings = 0;
        for (const char *w : {kWarnEqual, kWarnBackground, kWarnLetters})
            warnings += c.warnings.find(w) != std::string::npos;
        // One key per warning plus one spare: keysLeft() of 1 afterwards proves that each warning
        // read exactly one key.
        std::vector<testing_support::Key> k(warnings + 1, {'k'});
        keys(k);
        clearOutput();
        InitConfing();
        EXPECT_EQ(err(), c.warnings) << c.background << "/" << c.letters;
        EXPECT_EQ(Konfiguracja[1], c.endBackground) << c.background << "/" << c.letters;
        EXPECT_EQ(Konfiguracja[2], c.endLetters) << c.background << "/" << c.letters;
        EXPECT_EQ(keysLeft(), 1) << "one key wait per warning";
        EXPECT_EQ(Glosnosc, 12) << "the volume is taken unchanged";
    }
}

// A missing or short file still yields a full set of values: the default volume kDomyslnaGlosnosc,
// background 0, letters 8 and "0" slots. A bad field takes its own default without shifting the
// rest: in "3 1 x a.wav", x fails as the letter colour, which becomes 8, and a.wav is still read
// as slot 1.
TEST_F(Config, MissingFileOrFieldsTakeDefaults) {
    struct Case {
        const char *file; // null: no file
        int volume, background, letters;
        std::vector<std::string> slots;
        std::string tail;
    } cases[] = {
        {nullptr,
         kDomyslnaGlosnosc,
         0,
         8,
         {"0", "0", "0", "0"},
         testing_support::kOpeningConfing + kOpenFailed}, // absent: no reason
        {"", kDomyslnaGlosnosc, 0, 8, {"0", "0", "0", "0"}, "skrót klawiszowy nr 4!\n"},
        {"3 1 x a.wav", 3, 1, 8, {"a.wav", "0", "0", "0"}, "skrót klawiszowy nr 4!\n"},
        {"3 2 9 a.wav b.wav", 3, 2, 9, {"a.wav", "b.wav", "0", "0"}, "skrót klawiszowy nr 4!\n"},
    };
    for (const Case &c : cases) {
        testing_support::resetState();
        // Removed first, so the null case really has no file even though an earlier case wrote
        // one.
        std::filesystem::remove("Confing.tdf");
        if (c.file)
            writeFile("Confing.tdf", c.file);
        clearOutput();
        InitConfing();
        // Konfiguracja must be allocated even when nothing was read, before it is indexed below.
        ASSERT_NE(Konfiguracja, nullptr);
        EXPECT_EQ(Glosnosc, c.volume) << c.file;
        EXPECT_EQ(Konfiguracja[1], c.background) << c.file;
        EXPECT_EQ(Konfiguracja[2], c.letters) << c.file;
        EXPECT_EQ(slots(), c.slots) << c.file;
        // Only the end of out() is compared: for a missing file it is the open failure, otherwise
        // the line for shortcut 4, which is printed even when that slot was filled by its default.
        std::string o = out();
        EXPECT_EQ(o.substr(o.size() - c.tail.size()), c.tail) << c.file;
    }
    // No Confing.tdf.tmp appears: loading, even with defaults, does not write the file back.
    EXPECT_FALSE(exists("Confing.tdf.tmp")) << "loading writes nothing";
}

namespace {
// A u8 literal has type const char8_t*, which std::string does not accept; this reinterprets the
// same bytes as char so that UTF-8 cases sit beside plain strings.
std::string utf8(const char8_t *s) {
    return reinterpret_cast<const char *>(s);
}
} // namespace

// What a file holds after it is loaded and saved again.
TEST_F(Config, LoadedThenSavedBytes) {
    // Each case gives the file, the bytes expected after a load followed by a save, and the number
    // of warnings the load waits on. "5 8 20": letters 20 are out of range and become 8, which
    // equals background 8, so both reset to 0/8 after two warnings; "5 99999999999 7": the
    // background overflows int and only that field takes its default.
    struct Case {
        std::string file, saved;
        int warnings; // key waits
    } cases[] = {
        {"5 8 20 0 0 0 0", "5 0 8 0 0 0 0 ", 2}, // range, then equal again
        {"80 8 69 0 0 0 0", "80 0 8 0 0 0 0 ", 2},
        {"5 x 3 c.wav 0 0 0", "5 0 3 c.wav 0 0 0 ", 1}, // one field's default only
        {"x 1 2 a b c d", "8 1 2 a b c d ", 1},
        {"5 99999999999 7 a b c d", "5 0 7 a b c d ", 1},
        {"5 1 2 a.wav", "5 1 2 a.wav 0 0 0 ", 1}, // cut short: defaults from there
        {"", "8 0 8 0 0 0 0 ", 1},
        {"+5\n\n 0\t7 a b c d trailing", "5 0 7 a b c d ", 0},
        // UTF-8 is read, code page 852 is written ...
        {utf8(u8"5 0 7 gęś.wav 0 0 0"), "5 0 7 g\xa9\x98.wav 0 0 0 ", 0},
        // ... unless those bytes would read back as UTF-8: then the UTF-8 form.
        {utf8(u8"5 0 7 ńść 0 0 0"), utf8(u8"5 0 7 ńść 0 0 0 "), 0},
    };
    for (const Case &c : cases) {
        testing_support::resetState();
        writeFile("Confing.tdf", c.file);
        // Queues one key per expected warning plus one spare, checked by keysLeft() below.
        keys(std::vector<testing_support::Key>(c.warnings + 1, {'k'}));
        InitConfing();
        EXPECT_EQ(keysLeft(), 1) << c.file;
        ASSERT_TRUE(SaveConfing());
        EXPECT_EQ(readFile("Confing.tdf"), c.saved) << c.file;
        // And it reads back as it was saved, without a word.
        std::vector<std::string> before = slots();
        int tlo = Konfiguracja[1], litery = Konfiguracja[2], glosnosc = Glosnosc;
        testing_support::resetState();
        clearOutput();
        InitConfing();
        // The reload must print no warning: whatever the first load corrected is already written
        // in its corrected form.
        EXPECT_EQ(err(), "") << c.file;
        EXPECT_EQ(slots(), before) << c.file;
        EXPECT_EQ(std::vector<int>({Glosnosc, Konfiguracja[1], Konfiguracja[2]}),
                  std::vector<int>({glosnosc, tlo, litery}))
            << c.file;
    }
}

TEST_F(Config, FieldMessagesSayWhereAndWhat) {
    writeFile("Confing.tdf", "5\n  x 3\nc.wav");
    keys({{'k'}, {'k'}});
    InitConfing();
    // Each warning of its own says that a key is awaited.
    EXPECT_EQ(err(), "Błąd w pliku Confing.tdf, wiersz 2, kolumna 3: kolor tła (\"x\") nie jest "
                     "liczbą całkowitą!\nPrzyjęto wartość domyślną: 0.\n" +
                         kAnyKey +
                         "Błąd w pliku Confing.tdf, wiersz 3, kolumna 6: brak pola: skrót "
                         "strzałki w lewo (plik kończy się za wcześnie)!\nTo pole i dalsze "
                         "przyjmą wartości domyślne.\n" +
                         kAnyKey);
    // Both queued keys are read, one for each warning.
    EXPECT_EQ(keysLeft(), 0);
    EXPECT_EQ(slots(), (std::vector<std::string>{"c.wav", "0", "0", "0"}));
}

// settings() sets the globals directly; a save writes them as they are held, with no range check
// on -3 and with a non-ASCII byte in a slot passed through unchanged.
TEST_F(Config, SaveWritesSevenFieldsEachFollowedByASpace) {
    settings(5, 0, 8);
    EXPECT_TRUE(SaveConfing());
    EXPECT_EQ(readFile("Confing.tdf"), "5 0 8 0 0 0 0 ");
    settings(-3, 15, 14, {"a.wav", "0", "\xa5.wav", "d.wav"});
    EXPECT_TRUE(SaveConfing());
    EXPECT_EQ(readFile("Confing.tdf"), "-3 15 14 a.wav 0 \xa5.wav d.wav ");
    EXPECT_EQ(out(), "") << "a save that works prints nothing";
    // Nothing but the file itself is left in the directory.
    int files = 0;
    for (auto &e : std::filesystem::directory_iterator("."))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// A directory at Confing.tdf makes the save fail; the failure and its reason go to out(), the
// directory's contents are untouched and the volume in memory stays 9.
TEST_F(Config, FailedSaveIsReportedAndLeavesNoTemporaryFile) {
    // A directory in the file's place makes the final rename fail, even for root.
    std::filesystem::create_directory("Confing.tdf");
    writeFile("Confing.tdf/keep", "x");
    settings(9, 0, 8);
    EXPECT_FALSE(SaveConfing());
    EXPECT_EQ(out(), kConfingNotSaved + testing_support::kDirectoryReason + "\n");
    EXPECT_EQ(readFile("Confing.tdf/keep"), "x");
    EXPECT_EQ(Glosnosc, 9);
    int entries = 0;
    for (auto &e : std::filesystem::directory_iterator(".")) {
        (void)e;
        ++entries;
    }
    // Only the Confing.tdf directory remains, so the temporary file was removed after the failure.
    EXPECT_EQ(entries, 1) << "the temporary file is removed";
}

// Dotfile managers keep Confing.tdf as a link into their own directory.
TEST_F(Config, SaveThroughASymbolicLinkReplacesTheFileItPointsTo) {
    namespace fs = std::filesystem;
    // Each case lists links to create and the file that the save must finally write. A relative
    // target resolves from the link's own directory: "dots/hop" pointing to "deeper/real.tdf"
    // leads to dots/deeper/real.tdf. In the last case the target does not exist yet and the save
    // creates it.
    struct Case {
        std::vector<std::pair<std::string, std::string>> links; // name -> where it points
        std::string target;
        bool exists;
    } cases[] = {
        {{{"Confing.tdf", "dots/Confing.tdf"}}, "dots/Confing.tdf", true},
        {{{"Confing.tdf", (dir / "dots/abs.tdf").string()}}, "dots/abs.tdf", true},
        {{{"Confing.tdf", "dots/hop"}, {"dots/hop", "deeper/real.tdf"}},
         "dots/deeper/real.tdf",
         true},
        {{{"Confing.tdf", "dots/new.tdf"}}, "dots/new.tdf", false}, // dangling: made
    };
    for (const Case &c : cases) {
        fs::remove_all("dots");
        fs::remove("Confing.tdf");
        fs::create_directories("dots/deeper");
        for (const auto &[name, to] : c.links)
            fs::create_symlink(to, name);
        if (c.exists) {
            writeFile(c.target, "1 0 7 0 0 0 0 ");
            // Owner-only mode is set so the check after the save shows that the replaced file
            // keeps its mode.
            fs::permissions(c.target, fs::perms::owner_read | fs::perms::owner_write);
        }
        settings(9, 0, 8);
        ASSERT_TRUE(SaveConfing()) << c.target;
        // The link itself stays a link; the save replaces the file it points to, not the link.
        EXPECT_TRUE(fs::is_symlink("Confing.tdf")) << c.target;
        EXPECT_EQ(readFile(c.target), "9 0 8 0 0 0 0 ") << c.target;
        if (c.exists) {
            EXPECT_EQ(fs::status(c.target).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write)
                << "the file keeps its mode";
        }
        int files = 0;
        // Counts the real files under dots, not the links: only the target may be there.
        for (auto &e : fs::recursive_directory_iterator("dots"))
            files += e.is_regular_file() && !fs::is_symlink(e.path());
        EXPECT_EQ(files, 1) << "no temporary file is left: " << c.target;
    }
    // A link that loops cannot be saved through, and says why.
    fs::remove("Confing.tdf");
    // A link that points to itself cannot be resolved; the save fails and names too many symbolic
    // links as the reason.
    fs::create_symlink("Confing.tdf", "Confing.tdf");
    clearOutput();
    EXPECT_FALSE(SaveConfing());
    EXPECT_EQ(out(), kConfingNotSaved + "Powód: zbyt wiele dowiązań symbolicznych.\n");
}
