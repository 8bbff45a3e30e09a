// Song playback (PlayPr, Play): the schedule of a song's notes, Esc, and a
// name that finds no song it can play, said with why; a name typed with .tsf
// is the same song.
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
#include "support/screens.h"
#include "sys/files.h"

namespace fs = std::filesystem;
using testing_support::banner;
using testing_support::FakeAudio;
using testing_support::kAnyKey;
using testing_support::Key;
using testing_support::kNoSoundReason;
using testing_support::kNoSuchFileReason;
using testing_support::kNotRegularReason;
using testing_support::kSongEnd;
using testing_support::kSongPrompt;
using testing_support::ScreenTest;

namespace {

// Fixture for songs refused before playing; its FakeAudio call log lets each case show that no
// sound device was opened.
class PlaybackRefusal : public ScreenTest {
  protected:
    testing_support::FakeAudio audio;
};

} // namespace

// Each case makes one kind of x.tsf that cannot be played, then checks that the screen names the
// path tried, gives the reason line, waits for exactly one key and leaves the audio untouched.
TEST_F(PlaybackRefusal, EveryCauseIsSaidWithItsReasonAndAKeyWait) {
    struct Case {
        const char *what;
        const char *typed;
        std::function<void()> make; // makes x.tsf
        // The path reported, which gains .tsf when the typed name lacks it: "x.tsf/y" becomes
        // "x.tsf/y.tsf".
        const char *tried;
        std::string why;
    } cases[] = {
        {"absent", "x", [] {}, "x.tsf", kNoSuchFileReason},
        {"absent, typed with .tsf", "x.tsf", [] {}, "x.tsf", kNoSuchFileReason},
        {"a FIFO", "x", [] { ASSERT_EQ(::mkfifo("x.tsf", 0600), 0); }, "x.tsf", kNotRegularReason},
        {"a device", "x", [] { fs::create_symlink("/dev/zero", "x.tsf"); }, "x.tsf",
         kNotRegularReason},
        {"a directory", "x.tsf", [] { fs::create_directory("x.tsf"); }, "x.tsf",
         testing_support::kDirectoryReason},
        {"over the size bound", "x",
         [] {
             // ftruncate grows the file to one byte past platform::kMaxFileBytes without writing
             // that many bytes, so the bound is crossed cheaply.
             int fd = ::open("x.tsf", O_WRONLY | O_CREAT, 0644);
             ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(platform::kMaxFileBytes) + 1), 0);
             ::close(fd);
         },
         "x.tsf", testing_support::kTooLargeReason},
        {"a path through a file", "x.tsf/y", [] { std::ofstream("x.tsf") << "T 1 0 "; },
         "x.tsf/y.tsf", testing_support::kNotDirectoryReason},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's x.tsf, whether it was a file, FIFO, link or directory, so
        // each make starts from nothing.
        fs::remove_all("x.tsf");
        c.make();
        // The leading line end finishes the menu choice's line, so the next line is taken as the
        // song name.
        input(std::string("\n") + c.typed + "\n");
        // Two keys are queued but only one should be read; the 'q' left over is what keysLeft() ==
        // 1 counts.
        keys({{'k'}, {'q'}});
        // Drops the previous case's screen, so out() holds only this case.
        clearOutput();
        PlayPr();
        EXPECT_EQ(out(), banner() + kSongPrompt + "Nie można odtworzyć pliku " + c.tried + "!\n" +
                             c.why + "\n" + kAnyKey);
        EXPECT_EQ(keysLeft(), 1) << "one key wait";
        EXPECT_TRUE(audio.calls().empty()) << "no device is opened";
    }
}

// Without read permission (root reads everything, so only for other users).
TEST_F(PlaybackRefusal, AnUnreadableSongSaysSo) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may read a file of mode 000";
    writeFile("x.tsf", "T 1 0 ");
    // No permission bits at all, so a non-root open fails with the permission reason.
    fs::permissions("x.tsf", fs::perms::none);
    keys({{'k'}});
    // An unreadable file gives the same "Can't find file!" result as the other file refusals.
    EXPECT_EQ(Play("x.tsf"), "Can't find file!");
    EXPECT_EQ(out(), "Nie można odtworzyć pliku x.tsf!\nPowód: brak uprawnień.\n" + kAnyKey);
}

// The header declares two notes but the text holds one; the text is 16 characters long, so column
// 17 is just past its end, where the second note's sound name should begin.
TEST_F(PlaybackRefusal, AMalformedSongSaysWhereAndWaits) {
    writeFile("s.tsf", "T 1 2 a.wav 100 ");
    keys({{'k'}, {'q'}});
    EXPECT_EQ(Play("s.tsf"), "Can't find file!");
    EXPECT_EQ(out(), Zawin("Nie można odtworzyć pliku s.tsf, wiersz 1, kolumna 17: brak pola: "
                           "nazwa dźwięku nuty nr 2 (plik kończy się za wcześnie)!") +
                         "\n" + kAnyKey);
    // Only one of the two keys is read, after the message.
    EXPECT_EQ(keysLeft(), 1);
}

// PlikUtworu appends .tsf unless the name already ends in lowercase .tsf; such a name falls back
// to name.tsf.tsf only when that exists and the name itself does not. The cases pin each branch,
// and "x.TSF" shows the suffix test is case-sensitive.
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
        // Each case writes its files and removes them afterwards, so one case's files cannot steer
        // the next case's choice.
        for (const std::string &f : c.files)
            writeFile(f, "T 1 0 ");
        EXPECT_EQ(PlikUtworu(c.typed), c.opened);
        for (const std::string &f : c.files)
            fs::remove(f);
    }
    // NazwaUtworu strips at most one trailing .tsf: "a.tsf.tsf" keeps "a.tsf".
    EXPECT_EQ(NazwaUtworu("moja.tsf"), "moja");
    EXPECT_EQ(NazwaUtworu("moja"), "moja");
    EXPECT_EQ(NazwaUtworu("a.tsf.tsf"), "a.tsf");

    // Through the screen: the song plays.
    writeFile("moja.tsf", "Moja 2020 0 ");
    // A name typed with .tsf at the prompt still finds moja.tsf; the title and year from its
    // header reach the play screen.
    input("\nmoja.tsf\n");
    // The first key starts the song and the second answers the closing wait.
    keys({{'k'}, {'k'}});
    PlayPr();
    EXPECT_NE(out().find("Utwór: Moja, Rok Wydania: 2020\n" + kSongEnd), std::string::npos)
        << out();
}

// Fixture for songs that load and play; FakeAudio records each sound call with the fake clock's
// time, which trace() returns as lines such as "5000 play a.wav".
class Playback : public ScreenTest {
  protected:
    FakeAudio audio;
};

// Worked schedule: the start key comes at 5000 and a.wav plays. Its pause of 100 brings b.wav at
// 5100, 200 more brings a.wav again at 5300, and pause 0 puts c.wav at 5300 too; the last pause of
// 300 ends at 5600. The distinct sounds are numbered 0, 1, 2 in first-seen order, so the notes
// play 0, 1, 0, 2.
TEST_F(Playback, DistinctSoundsLoadOnceAndNotesKeepTheirSchedule) {
    writeFile("s.tsf", "T_t 1999 4 a.wav 100 b.wav 200 a.wav 0 c.wav 300 ");
    keys({{'k', 5000}, {'k'}});
    EXPECT_EQ(Play("s.tsf"), "ALL_OK");
    EXPECT_EQ(out(), "Trwa zliczanie dźwięków...\n"
                     "Dodano dźwięk nr1!\nDodano dźwięk nr2!\nDodano dźwięk nr4!\n"
                     "Trwa generowanie dźwięku a.wav!\nTrwa generowanie dźwięku b.wav!\n"
                     "Trwa generowanie dźwięku c.wav!\n"
                     "Naciśnij dowolny przycisk aby zagrać utwór pt. T t!\n" +
                         testing_support::banner() +
                         "Utwór: T t, Rok Wydania: 1999\n"
                         "Granie dźwięku nr 0!\nGranie dźwięku nr 1!\nGranie dźwięku nr 0!\n"
                         "Granie dźwięku nr 2!\n" +
                         kSongEnd + kAnyKey);
    // Three openSound calls for four notes: the repeated a.wav is not loaded again.
    EXPECT_EQ(audio.calls("openSound").size(), 3u);
    // a.wav (1000 ms) still sounds at 5300, so it is restarted at once.
    EXPECT_EQ(audio.trace({"play", "reset"}, true),
              (std::vector<std::string>{"5000 play a.wav", "5100 play b.wav", "5300 reset a.wav",
                                        "5300 play c.wav"}));
    // The last pause is waited out; then what still rings fades out quickly.
    EXPECT_EQ(clock.now, 5600 + audiere::kQuickFadeMs);
    EXPECT_EQ(audio.trace({"fadeOutQuick"}, true),
              (std::vector<std::string>{"5600 fadeOutQuick a.wav", "5600 fadeOutQuick b.wav",
                                        "5600 fadeOutQuick c.wav"}));
    // These three counts show every sound and the device released, none after its device.
    EXPECT_EQ(audio.liveSounds(), 0);
    EXPECT_EQ(audio.liveDevices(), 0);
    EXPECT_EQ(audio.soundsOutlivingDevice(), 0);
}

// A pause of 9999 ends the song at its note: a.wav at 5000, b.wav at 5100, then the fade starts at
// once and c.wav never plays.
TEST_F(Playback, EndValueStopsAtItsNote) {
    writeFile("s.tsf", "T 1 3 a.wav 100 b.wav 9999 c.wav 100 ");
    keys({{'k', 5000}, {'k'}});
    EXPECT_EQ(Play("s.tsf"), "ALL_OK");
    EXPECT_EQ(audio.trace({"play", "reset"}, true),
              (std::vector<std::string>{"5000 play a.wav", "5100 play b.wav"}));
    EXPECT_EQ(clock.now, 5100 + audiere::kQuickFadeMs);
    EXPECT_NE(out().find("Granie dźwięku nr 1!\n" + kSongEnd), std::string::npos);
}

// A header with zero notes loads nothing and goes from the start prompt straight to the end
// screen.
TEST_F(Playback, SongOfNoNotes) {
    writeFile("s.tsf", "T 1 0 ");
    keys({{'k'}, {'k'}});
    EXPECT_EQ(Play("s.tsf"), "ALL_OK");
    EXPECT_EQ(out(), "Trwa zliczanie dźwięków...\nNaciśnij dowolny przycisk aby zagrać utwór pt. "
                     "T!\n" +
                         testing_support::banner() + "Utwór: T, Rok Wydania: 1\n" + kSongEnd +
                         kAnyKey);
}

TEST_F(Playback, MissingSoundOrFile) {
    writeFile("s.tsf", "T 1 3 a.wav 100 b.wav 100 c.wav 100 ");
    audio.missing = {"b.wav"};
    keys({{'k'}});
    EXPECT_EQ(Play("s.tsf"), "Can't find sound");
    // The two lines of the original, with one of reason between them.
    EXPECT_NE(out().find("Trwa generowanie dźwięku b.wav!\nNieznaleziono dźwięku b.wav\n" +
                         kNoSoundReason +
                         "Doinstalowanie odpowiednich pakietów rozwiąże problem!\n"),
              std::string::npos)
        << out();
    EXPECT_EQ(out().find("Naciśnij dowolny klawisz"), std::string::npos) << "its wait is silent";
    EXPECT_EQ(out().find("c.wav!"), std::string::npos);
    EXPECT_TRUE(audio.trace({"play", "reset"}, true).empty());
    EXPECT_EQ(keysLeft(), 0);
    EXPECT_EQ(audio.liveSounds() + audio.liveDevices(), 0);

    clearOutput();
    keys({{'k'}});
    // A missing song file gives "Can't find file!", not the missing-sound result, and takes the
    // usual key wait.
    EXPECT_EQ(Play("none.tsf"), "Can't find file!");
    EXPECT_EQ(out(), "Nie można odtworzyć pliku none.tsf!\n" + kNoSuchFileReason + "\n" + kAnyKey);
    EXPECT_EQ(keysLeft(), 0);

    // Without a device the missing file is told all the same, and nothing
    // waits for the start key.
    clearOutput();
    // noDevice leaves no audio device; the missing sound is still named and both queued keys are
    // used up.
    audio.noDevice = true;
    keys({{'k'}, {'k'}});
    EXPECT_EQ(Play("s.tsf"), "Can't find sound");
    EXPECT_NE(out().find("Nieznaleziono dźwięku b.wav\nPowód: nie ma takiego pliku"),
              std::string::npos)
        << out();
    EXPECT_EQ(out().find("Naciśnij dowolny przycisk aby zagrać"), std::string::npos);
    EXPECT_EQ(keysLeft(), 0);
}

// Pause -4 is refused while the file is read, before any audio call; column 23 is where "-4"
// begins in the text.
TEST_F(Playback, BrokenFileIsNeverPlayed) {
    writeFile("s.tsf", "T 1 3 a.wav 100 b.wav -4 c.wav 100 ");
    keys({{'k'}});
    EXPECT_EQ(Play("s.tsf"), "Can't find file!");
    EXPECT_EQ(out(), Zawin("Nie można odtworzyć pliku s.tsf, wiersz 1, kolumna 23: pauza nuty nr 2 "
                           "(-4) musi być liczbą nieujemną!") +
                         "\n" + kAnyKey);
    EXPECT_TRUE(audio.calls().empty());
    EXPECT_EQ(keysLeft(), 0);
}

// "\nmy song\n" keeps the space inside the name, "\n\n" gives an empty name and so ".tsf", and "
// x\n" gives "x.tsf" without the space.
TEST_F(Playback, PlayPrTakesTheWholeLineAsTheName) {
    struct Case {
        const char *typed; // after the menu's choice, with its line end
        const char *file;
    } cases[] = {{"\nmy song\n", "my song.tsf"}, {"\n\n", ".tsf"}, {" x\n", "x.tsf"}};
    for (const Case &c : cases) {
        writeFile(c.file, "T 1 0 ");
        input(c.typed);
        keys({{'k'}, {'k'}});
        clearOutput();
        PlayPr();
        // The prompt must come first, right after the banner.
        EXPECT_EQ(out().find(testing_support::banner() + kSongPrompt), 0u) << c.typed;
        EXPECT_NE(out().find(kSongEnd), std::string::npos) << c.typed;
        std::filesystem::remove(c.file);
    }
}

// The file with the Esc character in its name exists, so the refusal comes from the name check and
// not from a missing file.
TEST_F(Playback, PlayPrRefusesANameWithAControlCharacter) {
    writeFile("a\x1b"
              "b.tsf",
              "T 1 1 a.wav 100 ");
    input("\na\x1b"
          "b\n");
    keys({{'k'}, {'k'}});
    PlayPr();
    EXPECT_EQ(out(),
              testing_support::banner() + kSongPrompt + testing_support::kControlInName + kAnyKey);
    EXPECT_TRUE(audio.calls().empty());
    EXPECT_EQ(keysLeft(), 1) << "one key read after the refusal";
}

// Esc ends a playing song where it is; the keys before it go with it, and
// the closing wait takes a fresh key. Other keys wait for the closing wait.
TEST_F(Playback, EscStopsTheSong) {
    // Without a stop, pauses 100, 200 and 300 put the notes at 5000, 5100 and 5300 and the end at
    // 5600.
    writeFile("s.tsf", "T 1 3 a.wav 100 b.wav 200 c.wav 300 ");
    struct Case {
        const char *what;
        std::vector<Key> keys;
        std::vector<std::string> heard;
        std::int64_t end;
    } cases[] = {
        {"Esc during the second pause",
         {{'k', 5000}, {'q', 5120}, {27, 5150}, {'k', 6000}},
         {"5000 play a.wav", "5100 play b.wav"},
         6000},
        {"Esc let go (pressed at the start key) is no Esc",
         {{'k', 5000}, {27, 5150, 0, platform::KeyEvent::Release}, {'k'}},
         {"5000 play a.wav", "5100 play b.wav", "5300 play c.wav"},
         5600 + audiere::kQuickFadeMs},
        {"another key plays on, and answers the closing wait",
         {{'k', 5000}, {'q', 5150}},
         {"5000 play a.wav", "5100 play b.wav", "5300 play c.wav"},
         5600 + audiere::kQuickFadeMs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        audio.clearCalls();
        clearOutput();
        // Each case restarts the fake clock at 1000, since the previous case left it past 5600.
        clock.now = 1000;
        keys(c.keys);
        EXPECT_EQ(Play("s.tsf"), "ALL_OK");
        EXPECT_EQ(audio.trace({"play", "reset"}, true), c.heard);
        EXPECT_NE(out().find(kSongEnd + kAnyKey), std::string::npos);
        EXPECT_EQ(clock.now, c.end);
        EXPECT_EQ(keysLeft(), 0);
        EXPECT_EQ(keysPastEnd(), 0);
        EXPECT_EQ(audio.liveSounds(), 0);
    }
}

// After a stop (Ctrl-Z, a stall) the song goes on from where it was with its
// own pauses, instead of firing the overdue notes at once.
TEST_F(Playback, AfterAStallTheSongKeepsItsPauses) {
    // Worked case: b.wav was due at 5100, but the read begun at 5050 returns 3000 ms late, at
    // 8050. b.wav sounds then, c.wav keeps its pause of 100 and comes at 8150, and the last pause
    // ends at 8250.
    writeFile("s.tsf", "T 1 3 a.wav 100 b.wav 100 c.wav 100 ");
    // The key at 5050 is read 3 s late: the program was held up meanwhile.
    keys({{'k', 5000}, {'q', 5050, 3000}});
    EXPECT_EQ(Play("s.tsf"), "ALL_OK");
    EXPECT_EQ(audio.trace({"play", "reset"}, true),
              (std::vector<std::string>{"5000 play a.wav", "8050 play b.wav", "8150 play c.wav"}));
    EXPECT_EQ(clock.now, 8250 + audiere::kQuickFadeMs);
}
