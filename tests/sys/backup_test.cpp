// A save that keeps the file it replaces as "<file>~": the new file whole,
// the old one beside it, and when the backup cannot be made, both untouched.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/e2e.h"
#include "sys/files.h"

namespace fs = std::filesystem;
using platform::SaveKeepingOld;
using platform::writeFileKeepingOld;

namespace {

std::string slurp(const fs::path &p) {
    return testing_support::slurp(p);
}

void put(const fs::path &p, const std::string &bytes, mode_t mode = 0644) {
    std::ofstream(p, std::ios::binary) << bytes;
    ::chmod(p.c_str(), mode);
}

struct stat statOf(const fs::path &p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st;
}

// Every name in a directory and below: no temporary file may be left.
std::set<std::string> names(const fs::path &dir) {
    std::set<std::string> n;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        n.insert(e.path().lexically_relative(dir).string()); // links not followed
    return n;
}

} // namespace

TEST(Backup, ASaveOverAFileKeepsItAsTildeBesideIt) {
    enum class Before { Nothing, Old, OldAndOlderBackup, BackupIsALink };
    struct Case {
        const char *what;
        Before before;
        std::set<std::string> after;
    } cases[] = {
        {"no file: nothing to keep", Before::Nothing, {"s.tsf"}},
        {"a file: kept", Before::Old, {"s.tsf", "s.tsf~"}},
        {"an older backup: replaced", Before::OldAndOlderBackup, {"s.tsf", "s.tsf~"}},
        {"a link of that name: replaced, its file untouched",
         Before::BackupIsALink,
         {"s.tsf", "s.tsf~", "other"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir d;
        const fs::path file = d.path() / "s.tsf", backup = d.path() / "s.tsf~";
        if (c.before != Before::Nothing)
            put(file, "old", 0640);
        if (c.before == Before::OldAndOlderBackup)
            put(backup, "older");
        if (c.before == Before::BackupIsALink) {
            put(d.path() / "other", "other");
            fs::create_symlink("other", backup);
        }
        const struct stat old = statOf(file);
        const SaveKeepingOld r = writeFileKeepingOld(file.string(), "new");
        EXPECT_EQ(r.error, 0);
        EXPECT_FALSE(r.backupFailed);
        EXPECT_EQ(slurp(file), "new");
        EXPECT_EQ(names(d.path()), c.after);
        if (c.before == Before::Nothing) {
            EXPECT_EQ(r.backup, "");
            continue;
        }
        EXPECT_EQ(r.backup, backup.string());
        EXPECT_EQ(slurp(backup), "old");
        const struct stat kept = statOf(backup);
        EXPECT_TRUE(S_ISREG(kept.st_mode));
        EXPECT_EQ(kept.st_ino, old.st_ino) << "the old file itself, linked";
        EXPECT_EQ(kept.st_mode & 07777, 0640u);
        EXPECT_EQ(statOf(file).st_mode & 07777, 0640u) << "the new file takes the old one's mode";
        if (c.before == Before::BackupIsALink) {
            EXPECT_EQ(slurp(d.path() / "other"), "other");
        }
    }
}

// The file a link names is the one saved and kept, in its own directory;
// the link stays.
TEST(Backup, ThroughALinkTheFileItNamesIsKeptInItsDirectory) {
    testing_support::TempDir d;
    fs::create_directory(d.path() / "sub");
    put(d.path() / "sub" / "real.tsf", "old");
    fs::create_symlink("sub/real.tsf", d.path() / "s.tsf");
    const SaveKeepingOld r = writeFileKeepingOld((d.path() / "s.tsf").string(), "new");
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.backup, (d.path() / "sub" / "real.tsf~").string());
    EXPECT_TRUE(fs::is_symlink(d.path() / "s.tsf"));
    EXPECT_EQ(slurp(d.path() / "sub" / "real.tsf"), "new");
    EXPECT_EQ(slurp(d.path() / "sub" / "real.tsf~"), "old");
    EXPECT_EQ(names(d.path()),
              (std::set<std::string>{"s.tsf", "sub", "sub/real.tsf", "sub/real.tsf~"}));
}

// A backup that cannot be made (its name is a directory) stops the save:
// the old file stays as it was, and the temporary files go.
TEST(Backup, ABackupThatFailsLeavesBothFilesAsTheyWere) {
    testing_support::TempDir d;
    const fs::path file = d.path() / "s.tsf";
    put(file, "old");
    fs::create_directory(d.path() / "s.tsf~");
    put(d.path() / "s.tsf~" / "inside", "x");
    const SaveKeepingOld r = writeFileKeepingOld(file.string(), "new");
    EXPECT_EQ(r.error, EISDIR);
    EXPECT_TRUE(r.backupFailed);
    EXPECT_EQ(r.backup, file.string() + "~");
    EXPECT_EQ(slurp(file), "old");
    EXPECT_EQ(slurp(d.path() / "s.tsf~" / "inside"), "x");
    EXPECT_EQ(names(d.path()), (std::set<std::string>{"s.tsf", "s.tsf~", "s.tsf~/inside"}));
}

// Where no second link can be made (here across file systems), the backup
// is a copy of the old file's bytes with its mode.
TEST(Backup, WithoutALinkTheBackupIsACopy) {
    testing_support::TempDir d;
    const fs::path shm = "/dev/shm";
    if (!fs::is_directory(shm) || statOf(shm).st_dev == statOf(d.path()).st_dev) {
        std::cout << "[ skipped  ] /dev/shm is missing or on the temporary directory's file "
                     "system\n";
        return;
    }
    const fs::path original = shm / ("brzdekomat-backup-" + std::to_string(::getpid()));
    put(original, std::string(100000, 'o'), 0604);
    platform::TempFile copy;
    const fs::path backup = d.path() / "s.tsf~";
    ASSERT_EQ(copy.createCopyOf(original.string(), backup.string()), 0);
    EXPECT_EQ(copy.commit(), 0);
    EXPECT_EQ(slurp(backup), std::string(100000, 'o'));
    EXPECT_EQ(statOf(backup).st_mode & 07777, 0604u);
    EXPECT_EQ(statOf(backup).st_nlink, 1u) << "a file of its own";
    EXPECT_EQ(names(d.path()), std::set<std::string>{"s.tsf~"});
    std::remove(original.c_str());
}
