// Hostile files refused at once with their reason, saves that a signal
// cannot leave half done, the OpenAL Soft configuration parser, the distinct
// sounds of a song, and why a sound file does not open.
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "piano/keymap.h"
#include "piano/sounds.h"
#include "platform/alsoft_config.h"
#include "platform/audio_openal.h"
#include "platform/files.h"
#include "settings/config.h"
#include "shell/log.h"
#include "songs/songfile.h"
#include "support/harness.h"

namespace fs = std::filesystem;
using testing_support::ScreenTest;

namespace {

enum class Kind { Fifo, DevZero, Directory, Oversized };

struct Hostile {
    Kind kind;
    const char *what;
    int code;           // what readFile gives
    const char *reason; // what the screens say after their lines
} const kHostile[] = {
    {Kind::Fifo, "FIFO", platform::kNotRegularFile,
     "Powód: to nie jest zwykły plik (to potok, urządzenie lub gniazdo)."},
    {Kind::DevZero, "link to /dev/zero", platform::kNotRegularFile,
     "Powód: to nie jest zwykły plik (to potok, urządzenie lub gniazdo)."},
    {Kind::Directory, "directory", EISDIR, "Powód: to jest katalog."},
    {Kind::Oversized, "file past the bound", platform::kFileTooLarge,
     "Powód: plik jest większy niż 64 MiB."},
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
        EXPECT_NE(out().find(std::string("Otwieranie niepowiodło się!\n") + h.reason + "\n"),
                  std::string::npos)
            << out();
        EXPECT_EQ(GlosnoscZConfing(), kDomyslnaGlosnosc);
        clearOutput();
        LevelsInit();
        EXPECT_NE(out().find(std::string("Otwieranie niepowiodło się!\n") + h.reason + "\n"),
                  std::string::npos)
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
// rename: with no handler of its own, and with one the save must chain to.
TEST_F(Guards, SigtermDuringASaveLeavesNoTemporaryFile) {
    for (bool ownHandler : {false, true}) {
        SCOPED_TRACE(ownHandler ? "own handler" : "default action");
        fs::remove_all("d");
        fs::create_directory("d");
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (ownHandler)
                std::signal(SIGTERM, [](int) {
                    ::close(::open("d/handled", O_WRONLY | O_CREAT, 0644));
                    ::_exit(3);
                });
            platform::TempFile t;
            if (t.create("d/song.tsf") != 0 || ::write(t.fd(), "T 1 0 ", 6) != 6)
                ::_exit(1);
            ::raise(SIGTERM);
            ::_exit(2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (ownHandler) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
            EXPECT_TRUE(fs::exists("d/handled")) << "the former handler ran";
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        }
        std::vector<std::string> left;
        for (const auto &e : fs::directory_iterator("d"))
            if (e.path().filename() != "handled")
                left.push_back(e.path().filename());
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

TEST(AlsoftConfig, ParsesWhatTheOutputDependsOn) {
    struct Case {
        const char *text;
        bool periodSet;
        const char *channels;
    } cases[] = {
        {"", false, ""},
        {"period_size = 512\n", true, ""},
        {"[pulse]\nPeriods=2\n", true, ""},
        {"period_size =\n# periods = 3\n", false, ""},
        {"channels = Stereo\n", false, "stereo"},
        {"[General]\r\nchannels=mono # here\r\n", false, "mono"},
        {"[alsa]\nchannels = quad\n", false, ""},
        {"channels = stereo\nchannels = surround51\n", false, "surround51"},
        {"[alsa]\n[general]\n  CHANNELS\t=  stereo  \nperiod_size=256", true, "stereo"},
        {"no equals sign\n[broken\nchannels = mono", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        audiere::AlsoftFacts f = audiere::parseAlsoftConfig(c.text);
        EXPECT_EQ(f.periodSet, c.periodSet);
        EXPECT_EQ(f.channels, c.channels);
    }
}

TEST(DistinctSounds, InOrderOfFirstUseWithEachNotesPlace) {
    struct Case {
        std::vector<std::string> notes, names;
        std::vector<int> places;
    } cases[] = {
        {{}, {}, {}},
        {{"a"}, {"a"}, {0}},
        {{"a", "b", "a", "c", "b"}, {"a", "b", "c"}, {0, 1, 0, 2, 1}},
        {{"A", "a", "a.wav", "a"}, {"A", "a", "a.wav"}, {0, 1, 2, 1}},
        {{"x", "x", "x"}, {"x"}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        Rozne r = RozneDzwieki(c.notes);
        EXPECT_EQ(r.nazwy, c.names);
        EXPECT_EQ(r.indeksy, c.places);
    }
}

namespace {
// Two seconds of noisy tone in Ogg Vorbis: its bytes.
std::string oggBytes(const std::string &path) {
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 48000;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> s(48000 * 2);
    for (std::size_t k = 0; k < s.size(); ++k)
        s[k] = 0.3f * static_cast<float>(k % 97) / 97 +
               0.1f * static_cast<float>(k * 7919 % 1000) / 1000;
    sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size()));
    sf_close(f);
    std::string bytes;
    platform::readFile(path, bytes);
    return bytes;
}
} // namespace

TEST_F(Guards, ASoundThatDoesNotOpenSaysWhy) {
    fs::create_directory("dir.wav");
    writeFile("empty.wav", "");
    writeFile("text.wav", "not a sound at all");
    const std::string ogg = oggBytes("full.ogg");
    writeFile("cut.ogg", ogg.substr(0, ogg.size() * 3 / 4));
    writeFile("stub.ogg", ogg.substr(0, 200));
    struct Case {
        const char *file;
        audiere::OpenFailure kind;
        const char *detail;
    } cases[] = {
        {"dir.wav", audiere::OpenFailure::NotSound, "to jest katalog"},
        {"empty.wav", audiere::OpenFailure::NotSound, "libsndfile: Format not recognised."},
        {"text.wav", audiere::OpenFailure::NotSound, "libsndfile: Format not recognised."},
        {"stub.ogg", audiere::OpenFailure::NotSound, // cut inside its headers
         "libsndfile: Supported file format but file is malformed."},
        {"cut.ogg", audiere::OpenFailure::None, ""}, // what is there plays
    };
    audiere::AudioDevicePtr device(audiere::openLoopbackDevice(48000));
    ASSERT_TRUE(device);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        audiere::OutputStreamPtr sound = OtworzDzwiek(device.get(), c.file);
        EXPECT_EQ(audiere::lastOpenFailure(), c.kind);
        EXPECT_EQ(SzczegolBledu(), c.detail);
        EXPECT_EQ(static_cast<bool>(sound), c.kind == audiere::OpenFailure::None);
        if (sound) {
            std::int64_t frames = audiere::soundFrames(sound.get(), 48000);
            EXPECT_GT(frames, 0);
            EXPECT_LT(frames, 48000 * 2) << "shorter than the whole file";
        }
    }
}
