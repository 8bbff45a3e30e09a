// Song playback of a name that finds no song it can play: it says why, and
// a name typed with .tsf is the same song.
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/songfile.h"
#include "shell/screen.h"
#include "songs/playback.h"
#include "support/fake_audio.h"
#include "support/harness.h"
#include "sys/files.h"

namespace fs = std::filesystem;
using testing_support::banner;
using testing_support::ScreenTest;

namespace {

const std::string kPrompt = "Podaj nazwę pliku: ";
const std::string kKey = "Naciśnij dowolny klawisz, by kontynuować!\n";

class PlaybackRefusal : public ScreenTest {
  protected:
    testing_support::FakeAudio audio;
};

} // namespace

TEST_F(PlaybackRefusal, EveryCauseIsSaidWithItsReasonAndAKeyWait) {
    const std::string kNotRegular =
        "Powód: to nie jest zwykły plik (to potok, urządzenie lub gniazdo).";
    struct Case {
        const char *what;
        const char *typed;
        std::function<void()> make; // makes x.tsf
        const char *tried;
        std::string why;
    } cases[] = {
        {"absent", "x", [] {}, "x.tsf", "Powód: nie ma takiego pliku ani katalogu."},
        {"absent, typed with .tsf", "x.tsf", [] {}, "x.tsf",
         "Powód: nie ma takiego pliku ani katalogu."},
        {"a FIFO", "x", [] { ASSERT_EQ(::mkfifo("x.tsf", 0600), 0); }, "x.tsf", kNotRegular},
        {"a device", "x", [] { fs::create_symlink("/dev/zero", "x.tsf"); }, "x.tsf", kNotRegular},
        {"a directory", "x.tsf", [] { fs::create_directory("x.tsf"); }, "x.tsf",
         "Powód: to jest katalog."},
        {"over the size bound", "x",
         [] {
             int fd = ::open("x.tsf", O_WRONLY | O_CREAT, 0644);
             ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(platform::kMaxFileBytes) + 1), 0);
             ::close(fd);
         },
         "x.tsf", "Powód: plik jest większy niż 64 MiB."},
        {"a path through a file", "x.tsf/y", [] { std::ofstream("x.tsf") << "T 1 0 "; },
         "x.tsf/y.tsf", "Powód: część ścieżki nie jest katalogiem."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("x.tsf");
        c.make();
        input(std::string("\n") + c.typed + "\n");
        keys({{'k'}, {'q'}});
        clearOutput();
        PlayPr();
        EXPECT_EQ(out(), banner() + kPrompt + "Nie można odtworzyć pliku " + c.tried + "!\n" +
                             c.why + "\n" + kKey);
        EXPECT_EQ(keysLeft(), 1) << "one key wait";
        EXPECT_TRUE(audio.calls().empty()) << "no device is opened";
    }
}

// Without read permission (root reads everything, so only for other users).
TEST_F(PlaybackRefusal, AnUnreadableSongSaysSo) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may read a file of mode 000";
    writeFile("x.tsf", "T 1 0 ");
    fs::permissions("x.tsf", fs::perms::none);
    keys({{'k'}});
    EXPECT_EQ(Play("x.tsf"), "Can't find file!");
    EXPECT_EQ(out(), "Nie można odtworzyć pliku x.tsf!\nPowód: brak uprawnień.\n" + kKey);
}

TEST_F(PlaybackRefusal, AMalformedSongSaysWhereAndWaits) {
    writeFile("s.tsf", "T 1 2 a.wav 100 ");
    keys({{'k'}, {'q'}});
    EXPECT_EQ(Play("s.tsf"), "Can't find file!");
    EXPECT_EQ(out(), Zawin("Nie można odtworzyć pliku s.tsf, wiersz 1, kolumna 17: brak pola: "
                           "nazwa dźwięku nuty nr 2 (plik kończy się za wcześnie)!") +
                         "\n" + kKey);
    EXPECT_EQ(keysLeft(), 1);
}

TEST_F(PlaybackRefusal, ANameTypedWithTsfIsTheSameSong) {
    struct Case {
        const char *typed;
        std::vector<std::string> files; // what exists
        const char *opened;
    } cases[] = {
        {"moja", {"moja.tsf"}, "moja.tsf"},
        {"moja.tsf", {"moja.tsf"}, "moja.tsf"},
        {"moja.tsf", {"moja.tsf", "moja.tsf.tsf"}, "moja.tsf"},
        // Earlier versions saved a name typed with .tsf with one more.
        {"stara.tsf", {"stara.tsf.tsf"}, "stara.tsf.tsf"},
        {"nic.tsf", {}, "nic.tsf"},
        {".tsf", {".tsf"}, ".tsf"},
        {"x.TSF", {"x.TSF"}, "x.TSF.tsf"}, // file names tell case apart
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        for (const std::string &f : c.files)
            writeFile(f, "T 1 0 ");
        EXPECT_EQ(PlikUtworu(c.typed), c.opened);
        for (const std::string &f : c.files)
            fs::remove(f);
    }
    EXPECT_EQ(NazwaUtworu("moja.tsf"), "moja");
    EXPECT_EQ(NazwaUtworu("moja"), "moja");
    EXPECT_EQ(NazwaUtworu("a.tsf.tsf"), "a.tsf");

    // Through the screen: the song plays.
    writeFile("moja.tsf", "Moja 2020 0 ");
    input("\nmoja.tsf\n");
    keys({{'k'}, {'k'}});
    PlayPr();
    EXPECT_NE(out().find("Utwór: Moja, Rok Wydania: 2020\nKoniec!\n"), std::string::npos) << out();
}
