// The volume screen (Glos), driven by scripted input and keys.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "settings/volume.h"
#include "settings_fixture.h"

using testing_support::banner;

// --- Volume -------------------------------------------------------------------

TEST_F(SettingsTest, Volume) {
    // draws counts screen draws: each out-of-range or non-number answer redraws the screen and
    // asks again. When input runs out after that, nothing is set.
    struct Case {
        const char *in;
        int draws;
        bool set; // the volume was set: message, save and key wait
        int volume;
        std::string file;
    } cases[] = {
        {"5\n", 1, true, 5, "5 2 14 0 0 0 0 "},
        {"10\n", 1, true, 10, "10 2 14 0 0 0 0 "},
        {"0\n", 1, true, 0, "0 2 14 0 0 0 0 "},
        {"11\n5\n", 2, true, 5, "5 2 14 0 0 0 0 "},
        {"-1\n0\n", 2, true, 0, "0 2 14 0 0 0 0 "},
        {"100\n8\n", 2, true, 8, "8 2 14 0 0 0 0 "},
        // The rest of a line that held no number is dropped with it.
        {"abc 7\n6\n", 2, true, 6, "6 2 14 0 0 0 0 "},
        {"7x\n", 1, true, 7, "7 2 14 0 0 0 0 "},
        {"", 1, false, 3, kNoFile},
        {"11\n", 2, false, 3, kNoFile},
        {"word\n", 2, false, 3, kNoFile},
    };
    // Trace of "abc 7\n6\n": "abc" is not a number, so the 7 on its line is dropped too, and the
    // redrawn screen takes 6.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        std::filesystem::remove("Confing.tdf");
        clearOutput();
        // Starts at volume 3, so a case that sets nothing still shows 3; colours 2 and 14 go into
        // every saved file.
        settings(3, 2, 14);
        input(c.in);
        keys({{'q'}});
        Glos();
        EXPECT_EQ(out(),
                  repeat(banner() + kGlos, c.draws) + (c.set ? testing_support::kVolumeSet : ""));
        EXPECT_EQ(Glosnosc, c.volume);
        // Only a set volume waits for a key, after its message.
        EXPECT_EQ(keysLeft(), c.set ? 0 : 1);
        EXPECT_EQ(confing(), c.file);
    }
}

TEST_F(SettingsTest, FailedSaveIsReportedAndTheVolumeStays) {
    // A directory under the file's name makes the save fail.
    std::filesystem::create_directory("Confing.tdf");
    writeFile("Confing.tdf/keep", "x");
    input("4\n");
    keys({{'q'}});
    Glos();
    // The set message comes first, then the not-saved line with its reason, then the key prompt.
    EXPECT_EQ(out(), banner() + kGlos + testing_support::kVolumeSet +
                         testing_support::kConfingNotSaved + testing_support::kDirectoryReason +
                         "\n" + testing_support::kAnyKey);
    // The failed save does not undo the in-memory volume.
    EXPECT_EQ(Glosnosc, 4);
    EXPECT_EQ(keysLeft(), 0);
}
