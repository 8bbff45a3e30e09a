/*
 * Tests the start-up loaders for the key map file Keys.tdf and the level file Levels.tdf by
 * writing each file, calling KeysInit or LevelsInit, and checking the resulting tables, the
 * printed lines and how many queued keys were read. The key map lands in the parallel tables
 * MapaDzwiekow, MapaKlawiszy and MapaPoziomow, with IloscDzwiekow entries. The levels land in
 * NazwaPoziomow and OpisPoziomow, with IloscPoziomow entries. A fault either keeps the complete
 * records read before it or leaves nothing, and a fault inside a file waits for a key.
 */
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "piano/keymap.h"
#include "shell/screen.h"
#include "shell/state.h"
#include "support/harness.h"
#include "support/screens.h"

using testing_support::kAnyKey;
using testing_support::kKeysHead;
using testing_support::kKeysTail;
using testing_support::kOpenFailed;
using testing_support::ScreenTest;

namespace {
// The u8 bytes are reinterpreted as char and copied up to the terminating zero, so the test writes
// UTF-8 whatever encoding the narrow literals use.
std::string utf8(const char8_t *s) {
    return reinterpret_cast<const char *>(s);
}
} // namespace

class Loaders : public ScreenTest {
  protected:
    // The defaulted == lets whole vectors of entries be compared with EXPECT_EQ, showing every
    // field when they differ.
    struct Entry {
        std::string file;
        unsigned char key;
        int level;
        bool operator==(const Entry &) const = default;
    };
    // Zips the three parallel tables into entries by index, so one comparison checks file, key and
    // level together.
    std::vector<Entry> keyMapEntries() {
        std::vector<Entry> v;
        v.reserve(static_cast<std::size_t>(IloscDzwiekow));
        for (int i = 0; i < IloscDzwiekow; ++i)
            v.push_back({MapaDzwiekow[i], MapaKlawiszy[i], MapaPoziomow[i]});
        return v;
    }
};

// The same key 'a' may appear in two entries as long as they are on different levels, here 0 and
// 1.
TEST_F(Loaders, KeyMapExample) {
    writeFile("Keys.tdf", "3\nc1.wav a 0\nd1.wav s 0\nbas.wav a 1\n");
    EXPECT_EQ(KeysInit(), 1);
    EXPECT_EQ(keyMapEntries(),
              (std::vector<Entry>{{"c1.wav", 'a', 0}, {"d1.wav", 's', 0}, {"bas.wav", 'a', 1}}));
    EXPECT_EQ(out(), testing_support::keyMapLines({"c1.wav", "d1.wav", "bas.wav"}));
}

// The key is the first byte of its token, and any bytes after it are read as the level: "q7" gives
// 'q' and 7, "10" gives '1' and 0. A one-byte key token takes its level from the next token.
// Whitespace of any kind separates tokens, and text after the counted entries is ignored.
TEST_F(Loaders, KeyMapFieldsAreWhitespaceSeparatedTokens) {
    struct Case {
        const char *file;
        std::vector<Entry> entries;
    } cases[] = {
        {"2 x.wav q7 y.wav 10", {{"x.wav", 'q', 7}, {"y.wav", '1', 0}}},
        {"2\n\n  a.wav\ta\n0 a.wav a 0 extra lines\nignored",
         {{"a.wav", 'a', 0}, {"a.wav", 'a', 0}}},
        {"1 \xa5.wav \xa5 -3", {{"\xa5.wav", 0xa5, -3}}},
        {"0", {}},
    };
    for (const Case &c : cases) {
        testing_support::resetState();
        writeFile("Keys.tdf", c.file);
        EXPECT_EQ(KeysInit(), 1);
        EXPECT_EQ(keyMapEntries(), c.entries) << c.file;
        // Even a count of 0 leaves the tables allocated.
        EXPECT_NE(MapaDzwiekow, nullptr) << "tables are present even when empty";
    }
}

TEST_F(Loaders, EmptyKeyMapPrintsNoEntryLines) {
    writeFile("Keys.tdf", "0\n");
    KeysInit();
    EXPECT_EQ(out(), kKeysHead + kKeysTail);
}

// Only the description has its underscores turned into spaces, and the log line still shows the
// description as it appears in the file.
TEST_F(Loaders, LevelsExample) {
    writeFile("Levels.tdf", "2\nPianino Klawisze_od_c1_do_c2\nBebny_i_talerze Perkusja\n");
    EXPECT_EQ(LevelsInit(), 1);
    ASSERT_EQ(IloscPoziomow, 2);
    EXPECT_EQ(NazwaPoziomow[0], "Pianino");
    EXPECT_EQ(NazwaPoziomow[1], "Bebny_i_talerze");
    EXPECT_EQ(OpisPoziomow[0], "Klawisze od c1 do c2");
    EXPECT_EQ(OpisPoziomow[1], "Perkusja");
    EXPECT_EQ(out(), testing_support::kOpeningLevels + testing_support::kOpenSucceeded +
                         "Wczytano ilość poziomów!\n"
                         "Zaalokowano pamięć na nazwy poziomów!\n"
                         "Wczytano nazwę poziomu nr 1: Pianino!\n"
                         "Wczytano opis poziomu nr 1: Klawisze_od_c1_do_c2!\n"
                         "Wczytano nazwę poziomu nr 2: Bebny_i_talerze!\n"
                         "Wczytano opis poziomu nr 2: Perkusja!\n"
                         "Wczytywanie powiodło się!\n");
}

TEST_F(Loaders, LevelDescriptionOfUnderscoresBecomesSpaces) {
    writeFile("Levels.tdf", "1 ___ ___");
    LevelsInit();
    EXPECT_EQ(NazwaPoziomow[0], "___");
    EXPECT_EQ(OpisPoziomow[0], "   ");
}

// A missing Levels.tdf is not an error: nothing is left allocated and no key is read. A fault
// inside the file also leaves no levels, but prints its row and column and waits for the queued
// key.
TEST_F(Loaders, UnusableLevelFileLeavesNoLevels) {
    struct Case {
        const char *file; // null: no file
        const char *message;
    } cases[] = {
        {nullptr, kOpenFailed.c_str()},
        {"-1", "Błąd w pliku Levels.tdf, wiersz 1, kolumna 1: ilość poziomów (-1) musi być "
               "liczbą nieujemną!\n"},
        {"\n  dwa A b", "Błąd w pliku Levels.tdf, wiersz 2, kolumna 3: ilość poziomów (\"dwa\") "
                        "nie jest liczbą całkowitą!\n"},
        {"", "Błąd w pliku Levels.tdf, wiersz 1, kolumna 1: brak pola: ilość poziomów (plik "
             "kończy się za wcześnie)!\n"},
        {"9999999999 A a", "Błąd w pliku Levels.tdf, wiersz 1, kolumna 1: ilość poziomów "
                           "(9999999999) wykracza poza zakres liczb całkowitych 32-bitowych!\n"},
    };
    for (const Case &c : cases) {
        testing_support::resetState();
        // resetState does not delete files, so the previous case's Levels.tdf must be removed to
        // get the absent-file case.
        std::filesystem::remove("Levels.tdf");
        if (c.file)
            writeFile("Levels.tdf", c.file);
        keys({{'k'}});
        clearOutput();
        EXPECT_EQ(LevelsInit(), 0) << c.message;
        EXPECT_EQ(IloscPoziomow, 0);
        EXPECT_EQ(NazwaPoziomow, nullptr);
        EXPECT_EQ(OpisPoziomow, nullptr);
        // The message is passed through Zawin because the output has been through it too.
        EXPECT_NE(out().find(Zawin(c.message)), std::string::npos) << out();
        EXPECT_EQ(keysLeft(), c.file ? 0 : 1) << "a fault in the file waits for a key";
        if (c.file) // and says so
            EXPECT_NE(out().find(kAnyKey), std::string::npos);
        else // the levels are optional: an absent file is only said to be absent
            EXPECT_EQ(out(), testing_support::kOpeningLevels + kOpenFailed);
    }
}

// A level file that ends early keeps the whole levels before the fault.
TEST_F(Loaders, LevelFileCutShortKeepsTheLevelsBeforeIt) {
    // Row 3 holds only "B", so column 2 is just past it, where the description of level 2 was
    // expected. Level 1 is complete and kept, so the result is still 1, with a count of 1 out of
    // 3.
    writeFile("Levels.tdf", "3\nA a\nB");
    keys({{'k'}});
    EXPECT_EQ(LevelsInit(), 1);
    ASSERT_EQ(IloscPoziomow, 1);
    EXPECT_EQ(NazwaPoziomow[0], "A");
    EXPECT_EQ(OpisPoziomow[0], "a");
    EXPECT_EQ(out(),
              Zawin(testing_support::kOpeningLevels + testing_support::kOpenSucceeded +
                    "Wczytano ilość poziomów!\n"
                    "Zaalokowano pamięć na nazwy poziomów!\n"
                    "Wczytano nazwę poziomu nr 1: A!\n"
                    "Wczytano opis poziomu nr 1: a!\n"
                    "Wczytano nazwę poziomu nr 2: B!\n"
                    "Błąd w pliku Levels.tdf, wiersz 3, kolumna 2: brak pola: opis poziomu nr 2 "
                    "(plik kończy się za wcześnie)!\n"
                    "Zachowano pełne poziomy sprzed błędu: 1 z 3.\n") +
                  kAnyKey);
    EXPECT_EQ(keysLeft(), 0);
}

// Entries cut short keep those before them, and start-up goes on.
TEST_F(Loaders, KeyMapCutShortKeepsTheEntriesBeforeIt) {
    // Columns count from 1 and point just past the end where the file runs out: "2 a.wav a 0 b.wav
    // b" has 19 characters, so the error is at column 20. In "a.wav a x" the bad level "x" is at
    // column 9.
    struct Case {
        const char *file;
        std::vector<Entry> entries;
        const char *tail;
    } cases[] = {
        {"2 a.wav a 0 b.wav b",
         {{"a.wav", 'a', 0}},
         "Pobrano nazwę pliku: b.wav nr 2!\nPobrano klawisz nr 2!\n"
         "Błąd w pliku Keys.tdf, wiersz 1, kolumna 20: brak pola: numer poziomu wpisu nr 2 (plik "
         "kończy się za wcześnie)!\n"
         "Zachowano pełne wpisy sprzed błędu: 1 z 2.\n"},
        {"1\na.wav a x",
         {},
         "Pobrano nazwę pliku: a.wav nr 1!\nPobrano klawisz nr 1!\n"
         "Błąd w pliku Keys.tdf, wiersz 2, kolumna 9: numer poziomu wpisu nr 1 (\"x\") nie jest "
         "liczbą całkowitą!\n"
         "Zachowano pełne wpisy sprzed błędu: 0 z 1.\n"},
        {"2000000000 a.wav a0",
         {{"a.wav", 'a', 0}},
         "Błąd w pliku Keys.tdf, wiersz 1, kolumna 20: brak pola: nazwa pliku wpisu nr 2 (plik "
         "kończy się za wcześnie)!\n"
         "Zachowano pełne wpisy sprzed błędu: 1 z 2000000000.\n"},
    };
    for (const Case &c : cases) {
        testing_support::resetState();
        writeFile("Keys.tdf", c.file);
        keys({{'k'}});
        clearOutput();
        EXPECT_EQ(KeysInit(), 1);
        EXPECT_EQ(keyMapEntries(), c.entries) << c.file;
        EXPECT_EQ(keysLeft(), 0) << c.file;
        // Only the end of the output is compared: the wrapped fault, the any-key prompt, then the
        // usual closing lines of the key map.
        std::string tail = Zawin(c.tail) + kAnyKey + kKeysTail;
        std::string o = out();
        ASSERT_GE(o.size(), tail.size()) << o;
        EXPECT_EQ(o.substr(o.size() - tail.size()), tail) << c.file;
    }
}

// Written by a Linux editor: UTF-8, a Polish key and level name.
TEST_F(Loaders, Utf8FilesAreReadAsCodePage852) {
    // u8 literals stay UTF-8 whatever the narrow literals become.
    writeFile("Keys.tdf", utf8(u8"2\ngęś.wav ę 0\nx.wav ż1\n"));
    // The leading byte order mark is skipped, so the count is still read as 1.
    writeFile("Levels.tdf", utf8(u8"\uFEFF1 gęśli Żółte_nuty"));
    EXPECT_EQ(KeysInit(), 1);
    // The file is converted to code page 852 before it is split into tokens. The two-byte UTF-8
    // letter in "ż1" therefore becomes a single key byte, and "1" is its level.
    EXPECT_EQ(keyMapEntries(),
              (std::vector<Entry>{{"g\xa9\x98.wav", 0xa9, 0}, {"x.wav", 0xbe, 1}}));
    EXPECT_EQ(LevelsInit(), 1);
    EXPECT_EQ(NazwaPoziomow[0], "g\xa9\x98li");
    EXPECT_EQ(OpisPoziomow[0], "\xbd\xa2\x88te nuty");
    EXPECT_EQ(keysLeft(), 0) << "nothing to warn about";
    // A character the code page lacks becomes '?', and the file says where.
    testing_support::resetState();
    // The loader replaces the character with '?', names its row and column, and waits for the
    // queued key.
    writeFile("Keys.tdf", utf8(u8"1\n€.wav e 0\n"));
    keys({{'k'}});
    clearOutput();
    KeysInit();
    EXPECT_EQ(keyMapEntries(), (std::vector<Entry>{{"?.wav", 'e', 0}}));
    EXPECT_NE(out().find("Uwaga! W pliku Keys.tdf (wiersz 2, kolumna 1) jest znak spoza strony "
                         "kodowej 852; zastąpiono go znakiem ?.\n"),
              std::string::npos)
        << out();
    EXPECT_EQ(keysLeft(), 0);
}

// A count that cannot size the tables ends the program with status 1.
TEST_F(Loaders, UnusableKeyMapEndsStartUp) {
    struct Case {
        const char *file; // null: no file
        const char *message;
    } cases[] = {
        {nullptr, "przy otwieraniu Keys.tdf!"},
        {"x", "Keys.tdf, wiersz 1, kolumna 1: ilo"},
        {"\n\t-2 a.wav a 0", "Keys.tdf, wiersz 2, kolumna 2: ilo"},
        {"", "Keys.tdf, wiersz 1, kolumna 1: brak pola: ilo"},
    };
    for (const Case &c : cases) {
        // This test does not reset state between cases, so the file from the previous case is
        // removed here.
        std::filesystem::remove("Keys.tdf");
        if (c.file)
            writeFile("Keys.tdf", c.file);
        // Only the fragment "ilo" is given, so both the missing-field and the bad-count wording
        // match. Row 2, column 2 shows that a tab counts as one column.
        testing_support::expectKeyMapEndsStartUp(c.message);
    }
}
