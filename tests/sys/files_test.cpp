// Hostile files refused at once with their reason: a FIFO, a link to a
// device, a directory or a file past the bound, wherever the program reads.
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/songfile.h"
#include "piano/keymap.h"
#include "settings/config.h"
#include "shell/log.h"
#include "support/harness.h"
#include "support/screens.h"
#include "sys/files.h"

namespace fs = std::filesystem;
using testing_support::ScreenTest;

namespace {

enum class Kind { Fifo, DevZero, Directory, Oversized };

struct Hostile {
    Kind kind;
    const char *what;
    int code;           // what readFile gives
    std::string reason; // what the screens say after their lines
} const kHostile[] = {
    {Kind::Fifo, "FIFO", platform::kNotRegularFile, testing_support::kNotRegularReason},
    {Kind::DevZero, "link to /dev/zero", platform::kNotRegularFile,
     testing_support::kNotRegularReason},
    {Kind::Directory, "directory", EISDIR, testing_support::kDirectoryReason},
    {Kind::Oversized, "file past the bound", platform::kFileTooLarge,
     testing_support::kTooLargeReason},
};

void make(const std::string &name, Kind kind) {
    fs::remove_all(name);
    switch (kind) {
    case Kind::Fifo:
        ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
        break;
    case Kind::DevZero:
        fs::create_symlink("/dev/zero", name);
        break;
    case Kind::Directory:
        fs::create_directory(name);
        break;
    case Kind::Oversized: { // sparse: no disk is used
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(platform::kMaxFileBytes) + 1), 0);
        ::close(fd);
        break;
    }
    }
}

} // namespace

class Guards : public ScreenTest {};

TEST_F(Guards, ReadFileRefusesAtOnceWithItsReason) {
    for (const Hostile &h : kHostile) {
        SCOPED_TRACE(h.what);
        make("x", h.kind);
        std::string bytes = "untouched";
        EXPECT_EQ(platform::readFile("x", bytes), h.code);
        EXPECT_EQ(bytes, "untouched");
    }
    writeFile("small", "12345");
    std::string bytes;
    EXPECT_EQ(platform::readFile("small", bytes, 4), platform::kFileTooLarge);
    EXPECT_EQ(platform::readFile("small", bytes, 5), 0);
    EXPECT_EQ(bytes, "12345");
    EXPECT_EQ(platform::readFile("missing", bytes), ENOENT);
}

// Keys.tdf that cannot be read ends start-up (status 1) with its reason.
TEST_F(Guards, AnUnreadableKeyMapEndsStartUpSayingWhy) {
    for (const Hostile &h : kHostile) {
        SCOPED_TRACE(h.what);
        make("Keys.tdf", h.kind);
        testing_support::expectKeyMapEndsStartUp(h.reason);
    }
}

TEST_F(Guards, EveryReaderSaysWhyAfterItsLines) {
    for (const Hostile &h : kHostile) {
        SCOPED_TRACE(h.what);
        make("Confing.tdf", h.kind);
        make("Levels.tdf", h.kind);
        make("song.tsf", h.kind);
        testing_support::resetState(); // the loaders allocate their tables anew
        clearOutput();
        InitConfing();
        EXPECT_NE(out().find(testing_support::kOpenFailed + h.reason + "\n"), std::string::npos)
            << out();
        EXPECT_EQ(GlosnoscZConfing(), kDomyslnaGlosnosc);
        clearOutput();
        LevelsInit();
        EXPECT_NE(out().find(testing_support::kOpenFailed + h.reason + "\n"), std::string::npos)
            << out();
        Utwor u;
        std::string blad;
        int powod = 0;
        EXPECT_EQ(WczytajUtwor("song.tsf", u, blad, &powod), Wczytanie::BrakPliku);
        EXPECT_EQ(powod, h.code);
        fs::remove_all("Confing.tdf");
        fs::remove_all("Levels.tdf");
        fs::remove_all("song.tsf");
    }
}

TEST_F(Guards, TheLogWritesOnlyIntoARegularFile) {
    for (Kind kind : {Kind::Fifo, Kind::DevZero, Kind::Directory}) {
        make("Log.txt", kind);
        LogClear(); // returns at once: a FIFO without a reader is not waited on
        Log(1, "x");
        EXPECT_FALSE(fs::is_regular_file("Log.txt"));
        fs::remove_all("Log.txt");
    }
    LogClear();
    Log(1, "x");
    EXPECT_EQ(readFile("Log.txt"), "               LOG Z BRZDEKOMAT\n    [NorInf] x\n");
}

// A child saves through a TempFile and is ended by SIGTERM before the
