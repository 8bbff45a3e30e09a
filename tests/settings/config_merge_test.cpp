// Confing.tdf shared by copies of the program: a save writes this copy's
// changes over what the file holds now, under a lock on its directory.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "formats/confing.h"
#include "settings/config.h"
#include "shell/state.h"
#include "support/harness.h"
#include "sys/files.h"
#include "sys/lock.h"

using testing_support::ScreenTest;

namespace {

class ConfigMerge : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        testing_support::resetState();
    }
    // This copy starts on the file as it is.
    void start(const std::string &file) {
        writeFile("Confing.tdf", file);
        testing_support::resetState();
        InitConfing();
        clearOutput();
    }
    std::vector<std::string> slots() const { return {Klawiszowe, Klawiszowe + 4}; }
};

} // namespace

// Another copy saved after this one started; each keeps its own change.
TEST_F(ConfigMerge, TwoCopiesChangingDifferentSettingsBothKeepTheirChange) {
    start("5 0 7 0 0 0 0 ");
    writeFile("Confing.tdf", "5 1 14 0 left.wav 0 0 "); // the other copy's colours and slot
    Glosnosc = 3;
    ASSERT_TRUE(SaveConfing(kPoleGlosnosc));
    EXPECT_EQ(readFile("Confing.tdf"), "3 1 14 0 left.wav 0 0 ");
    // Its shortcut is taken into memory; its colours wait for a colour change
    // of this copy, so the screen does not change colour unasked.
    EXPECT_EQ(slots(), (std::vector<std::string>{"0", "left.wav", "0", "0"}));
    EXPECT_EQ(Konfiguracja[1], 0);
    EXPECT_EQ(Konfiguracja[2], 7);
    // The next save still keeps the other copy's colours: they were not this copy's change.
    Klawiszowe[2] = "down.wav";
    ASSERT_TRUE(SaveConfing(PoleSkrotu(2)));
    EXPECT_EQ(readFile("Confing.tdf"), "3 1 14 0 left.wav down.wav 0 ");
    // A colour of this copy's own: the pair in force is taken, with the new colour.
    Konfiguracja[2] = 15;
    ASSERT_TRUE(SaveConfing(kPoleLitery));
    EXPECT_EQ(readFile("Confing.tdf"), "3 1 15 0 left.wav down.wav 0 ");
    EXPECT_EQ(Konfiguracja[1], 1);
    EXPECT_EQ(Konfiguracja[2], 15);
    EXPECT_EQ(out(), "") << "a save that works prints nothing";
}

TEST_F(ConfigMerge, TheSameSettingTakesTheLaterChange) {
    struct Case {
        const char *what;
        int glosnosc;      // this copy's volume when it saves
        unsigned wybrane;  // what the screen says the user chose
        std::string zapis; // the other copy saved volume 9 meanwhile
    } cases[] = {
        {"chosen in the options", 2, kPoleGlosnosc, "2 0 7 0 0 0 0 "},
        // Piano mode's volume keys change it in memory only: still this copy's change.
        {"changed in piano mode, saved with a slot", 6, PoleSkrotu(0), "6 0 7 0 0 0 0 "},
        // Chosen as it was at start: the user's word, later than the other's.
        {"chosen as it was", 5, kPoleGlosnosc, "5 0 7 0 0 0 0 "},
        {"not changed at all", 5, PoleSkrotu(0), "9 0 7 0 0 0 0 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start("5 0 7 0 0 0 0 ");
        writeFile("Confing.tdf", "9 0 7 0 0 0 0 ");
        Glosnosc = c.glosnosc;
        ASSERT_TRUE(SaveConfing(c.wybrane));
        EXPECT_EQ(readFile("Confing.tdf"), c.zapis);
        EXPECT_EQ(std::to_string(Glosnosc), c.zapis.substr(0, c.zapis.find(' ')))
            << "memory holds what the file holds";
    }
}

// Colours the start-up checks corrected are this copy's change: the first
// save writes them, as before.
TEST_F(ConfigMerge, CorrectedColoursReachTheFileWithTheNextSave) {
    keys({{'k'}});
    start("5 3 3 0 0 0 0 ");
    Glosnosc = 6;
    ASSERT_TRUE(SaveConfing(kPoleGlosnosc));
    EXPECT_EQ(readFile("Confing.tdf"), "6 0 8 0 0 0 0 ");
}

TEST_F(ConfigMerge, AFailedSaveKeepsTheChangeForTheNextOne) {
    start("5 0 7 0 0 0 0 ");
    std::filesystem::remove("Confing.tdf");
    std::filesystem::create_directory("Confing.tdf");
    Glosnosc = 2;
    EXPECT_FALSE(SaveConfing(kPoleGlosnosc));
    std::filesystem::remove("Confing.tdf");
    writeFile("Confing.tdf", "9 0 7 x.wav 0 0 0 ");
    Klawiszowe[1] = "b.wav";
    ASSERT_TRUE(SaveConfing(PoleSkrotu(1)));
    EXPECT_EQ(readFile("Confing.tdf"), "2 0 7 x.wav b.wav 0 0 ");
}

// A lock on the file itself would be lost with the rename that replaces it;
// the directory's is not.
TEST_F(ConfigMerge, TheDirectoryLockHoldsAcrossTheRenameAndLeavesNothing) {
    writeFile("Confing.tdf", "5 0 7 0 0 0 0 ");
    {
        platform::DirectoryLock first("Confing.tdf");
        ASSERT_TRUE(first.held());
        ASSERT_TRUE(platform::writeFileAtomically("Confing.tdf", "1 0 7 0 0 0 0 "));
        const std::int64_t before = clock.now;
        platform::DirectoryLock second("Confing.tdf", 100);
        EXPECT_FALSE(second.held());
        EXPECT_GE(clock.now - before, 100) << "it waited for the holder, on the test's clock";
        // Through a link, the directory of the file it names is locked.
        std::filesystem::create_directory("dots");
        std::filesystem::create_symlink("../Confing.tdf", "dots/link.tdf");
        EXPECT_FALSE(platform::DirectoryLock("dots/link.tdf", 0).held());
        EXPECT_TRUE(platform::DirectoryLock("dots/other.tdf", 0).held());
    }
    EXPECT_TRUE(platform::DirectoryLock("Confing.tdf", 0).held()) << "free once its holder went";
    int entries = 0;
    for (auto &e : std::filesystem::directory_iterator(".")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2) << "the file and dots/: no lock file";
}

// A copy that holds the lock and does not let it go (stopped with Ctrl-Z in
// its save) delays a save, and does not stop it.
TEST_F(ConfigMerge, ASaveWaitsForTheLockThenSavesAnyway) {
    start("5 0 7 0 0 0 0 ");
    platform::DirectoryLock other("Confing.tdf");
    ASSERT_TRUE(other.held());
    const std::int64_t before = clock.now;
    Glosnosc = 1;
    ASSERT_TRUE(SaveConfing(kPoleGlosnosc));
    EXPECT_GE(clock.now - before, platform::DirectoryLock::kWaitMs);
    EXPECT_EQ(readFile("Confing.tdf"), "1 0 7 0 0 0 0 ");
}
