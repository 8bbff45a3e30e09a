/*
 * Drives the melody creator (Stworz) and song playback (Play, PlayPr) through the ScreenTest
 * harness, using typed input lines, key presses stamped with times on a fake clock, and a
 * FakeAudio that logs each sound call with its time. Creator tests set up levels, a key map and
 * settings in SetUp, then press keys and compare the saved .tsf text with the audio trace. In that
 * text each pause is the gap between two presses. Playback tests write a .tsf file, play it after
 * a start key, and compare the screen, the timed play and reset trace, and the clock when Play
 * returns. Many tests also check that the queued keys are used up and that no sound or device is
 * left alive.
 */
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "formats/songfile.h"
#include "shell/screen.h"
#include "shell/state.h"
#include "songs/creator.h"
#include "songs/playback.h"
#include "support/fake_audio.h"
#include "support/harness.h"

using testing_support::FakeAudio;
using testing_support::Key;
using testing_support::ScreenTest;

// Fixture for the melody creator: two levels, a key map and settings are set before each test, and
// a FakeAudio logs what the creator plays.
class Creator : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        levels({{"A", "opis A"}, {"B", "opis B"}});
        // As the recording test shows, 'a' plays c.wav on the first level but g.wav on the second,
        // and 'd' carries two sounds, so one press plays both.
        keyMap({{"c.wav", 'a', 0},
                {"e.wav", 's', 0},
                {"x.wav", 'd', 0},
                {"y.wav", 'd', 0},
                {"g.wav", 'a', 1}});
        // up.wav, the first of this list, is the sound the arrow slot plays in the recording test.
        settings(5, 0, 7, {"up.wav", "0", "0", "0"});
    }
    FakeAudio audio;
};

TEST_F(Creator, RecordsThePauseBetweenNoteKeyPresses) {
    // One line answers the three questions asked after recording: file name, song title and year.
    input("song Moja_piosenka 2010\n");
    // Each entry is a key code and its press time on the fake clock; 224 followed by a second code
    // is read as one arrow key.
    keys({{'k'},
          {'k', 1000}, // welcome, ready
          {'a', 2000},
          {'s', 2380}, // two notes
          {'[', 2500},
          {'a', 2792}, // a level change between notes
          {'q', 2900},
          {']', 3000}, // an unmapped key, back to the first level
          {'d', 3100}, // two entries on one key
          {224, 3300},
          {72}, // an arrow slot
          {224, 3400},
          {75}, // an empty arrow slot
          {27, 4550},
          {'k'}}); // Esc, then the key after "Zapisano!"
    Stworz();
    EXPECT_EQ(readFile("song.tsf"), "Moja_piosenka 2010 6 c.wav 380 e.wav 412 g.wav 308 x.wav 0 "
                                    "y.wav 200 up.wav 1250 ");
    EXPECT_EQ(audio.trace({"play", "reset"}, true),
              (std::vector<std::string>{"2000 play c.wav", "2380 play e.wav", "2792 play g.wav",
                                        "3100 play x.wav", "3100 play y.wav", "3300 play up.wav"}));
    EXPECT_EQ(keysLeft(), 0);
    EXPECT_EQ(keysPastEnd(), 0);
    EXPECT_EQ(audio.liveSounds(), 0);
    EXPECT_EQ(audio.liveDevices(), 0);
    EXPECT_EQ(audio.soundsOutlivingDevice(), 0);
    // The counter shows 0 at the start, with the first level marked in the list, and 6 after the
    // six recorded notes.
    const std::string o = out();
    EXPECT_NE(o.find("Ilość dźwięków zagranych: 0/100000.\nNaciśnij ESC by zakończyć!\n"
                     "Lista poziomów: \n -> 1. A\n  - 2. B\nOpis poziomu: opis A\n"),
              std::string::npos);
    EXPECT_NE(o.find("Ilość dźwięków zagranych: 6/100000.\n"), std::string::npos);
    EXPECT_NE(o.find("Trwa przygotowanie...\nPodaj nazwę pliku do zapisania(Bez spacji): "
                     "Podaj nazwę utworu(bez spacji): Wpisz rok: \nTrwa zapisywanie...\n"
                     "Zapisano!\n"),
              std::string::npos);
}

// A key read returns after the press (the Esc waits for a possible sequence);
// the pauses run between the presses themselves.
TEST_F(Creator, PausesEndAtTheKeyPressNotWhenTheReadReturns) {
    input("song T 2010\n");
    // A Key's third number delays the return of its read; the 30 and 100 ms delays change nothing
    // in the file, since pauses run press to press: 2300-2000=300 and 2500-2300=200.
    keys({{'k'}, {'k', 1000}, {'a', 2000}, {'s', 2300, 30}, {27, 2500, 100}, {'k'}});
    Stworz();
    EXPECT_EQ(readFile("song.tsf"), "T 2010 2 c.wav 300 e.wav 200 ");
}

// Esc at the welcome screen leaves before any audio call; the second half records nothing and
// still saves a song of zero notes.
TEST_F(Creator, StartScreensAndEscAtTheWelcome) {
    keys({{27}});
    Stworz();
    EXPECT_EQ(out(), testing_support::banner() +
                         "Witaj w kreatorze tworzenia melodii MirvoForBrzdekomat BETA\nTen kreator "
                         "jest dostosowany do wersji 0.3. W przypadku innej wersji,\nsprobój "
                         "sciągnać nowa wersje programu.\nProsze nacisnąć dowolny klawisz aby "
                         "kontynuować, lub ESC aby wyjść z kreatora\n");
    EXPECT_TRUE(audio.calls().empty());

    clearOutput();
    input("pusta T 1\n");
    // Keys: past the welcome, start recording, Esc at once, then the key after the save message.
    keys({{'k'}, {'k'}, {27}, {'k'}});
    Stworz();
    EXPECT_EQ(readFile("pusta.tsf"), "T 1 0 ");
    const std::string prepare =
        testing_support::banner() +
        "Trwa inicjowanie pauz dynamicznie: Zakończone\n"
        "Trwa inicjowanie zapisów dźwiekow dynamicznie : Zakończone\n"
        "Automatycznie ustawiono limit(WERSJA BETA): 100000\n"
        "Trwa ładowanie dźwieków...\n"
        "Trwa ładowanie dźwięku c.wav!\nTrwa ładowanie dźwięku e.wav!\n"
        "Trwa ładowanie dźwięku x.wav!\nTrwa ładowanie dźwięku y.wav!\n"
        "Trwa ładowanie dźwięku g.wav!\n"
        "Program jest gotowy do grania. Proszę nacisnąć dowolny klawisz, aby zacząć nagrywać...\n";
    // The sounds of the key map are loaded once each, in key-map order, before the ready prompt;
    // up.wav from the settings is not among them.
    EXPECT_NE(out().find(prepare), std::string::npos) << out();
}

// Answers are read one word at a time: in "Moja piosenka 1999" the title is "Moja" and "piosenka"
// becomes a refused year; "20x1" is refused before "-7" is taken; "+2010" is taken and saved as
// typed.
TEST_F(Creator, AnswersAreWordsAndTheYearMustBeANumber) {
    struct Case {
        const char *typed;
        const char *file;
        const char *content;
        bool yearRefused;
    } cases[] = {
        {"a Moja piosenka 1999\n", "a.tsf", "Moja 1999 0 ", true},
        {"b T 20x1\n-7\n", "b.tsf", "T -7 0 ", true},
        {"c T +2010\n", "c.tsf", "T +2010 0 ", false},
    };
    for (const Case &c : cases) {
        input(c.typed);
        keys({{'k'}, {'k'}, {27}, {'k'}});
        clearOutput();
        Stworz();
        EXPECT_EQ(readFile(c.file), c.content) << c.typed;
        // yearRefused says whether the year refusal line must appear at all.
        EXPECT_EQ(out().find("Rok musi być liczbą całkowitą!\nWpisz rok: \n") != std::string::npos,
                  c.yearRefused)
            << c.typed;
    }
}

TEST_F(Creator, FailedSaveAsksForAnotherNameAndKeepsTheRecording) {
    // The file name points into a directory that does not exist, so the save fails; the title T
    // and year 1 already read are kept and only "dobry" is read as the new name.
    input("no_such_dir/x T 1 dobry\n");
    keys({{'k'}, {'k'}, {'a', 2000}, {27, 2500}, {'k'}});
    Stworz();
    // The recording survives the failed save: one note whose pause is 2500-2000=500.
    EXPECT_EQ(readFile("dobry.tsf"), "T 1 1 c.wav 500 ");
    const std::string o = out();
    std::size_t failed = o.find("Trwa zapisywanie...\nNie udało się zapisać utworu do pliku "
                                "no_such_dir/x.tsf! Nagranie jest\nzachowane, podaj inną nazwę.\n"
                                "Powód: nie ma takiego pliku ani katalogu.\n"
                                "Podaj nazwę pliku do zapisania(Bez spacji): Trwa zapisywanie...\n"
                                "Zapisano!\n");
    EXPECT_NE(failed, std::string::npos) << o;
    // The first and last positions match only if the success message is printed once.
    EXPECT_EQ(o.find("Zapisano!"), o.rfind("Zapisano!")) << "said once, after the real save";
}

TEST_F(Creator, ANameWithAControlCharacterIsRefusedAndAskedForAgain) {
    // Control characters at the start, at the end or alone are each refused before any file is
    // made.
    for (const char *name : {"\x1b", "\x1bx", "a\x7f", "\x01b"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(name)));
        clock.now = 1000; // the keys' times are the fake clock's
        // After the refusal the name prompt repeats, and "dobry", "T" and "1" answer name, title
        // and year.
        input(std::string(name) + "\ndobry\nT\n1\n");
        keys({{'k'}, {'k'}, {'a', 2000}, {27, 2500}, {'k'}});
        clearOutput();
        Stworz();
        EXPECT_EQ(readFile("dobry.tsf"), "T 1 1 c.wav 500 ");
        EXPECT_NE(out().find("Podaj nazwę pliku do zapisania(Bez spacji): Nazwa pliku nie może "
                             "zawierać znaków sterujących!\nPodaj nazwę pliku do zapisania(Bez "
                             "spacji): Podaj nazwę utworu(bez spacji): "),
                  std::string::npos)
            << out();
        // No file whose name holds a control character may be left in the test directory.
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            EXPECT_FALSE(MaZnakSterujacy(entry.path().filename().string())) << entry.path();
        // Removing dobry.tsf makes the next name's readFile check a fresh save.
        std::filesystem::remove(dir / "dobry.tsf");
    }
}

// With no input, the name prompt meets end of input: the save is given up, no key is read past the
// four queued, and the device is closed.
TEST_F(Creator, EndOfInputGivesUpTheSaveWithoutAKeyWait) {
    input("");
    keys({{'k'}, {'k'}, {'a'}, {27}});
    Stworz();
    EXPECT_EQ(out().find("Zapisano!"), std::string::npos);
    EXPECT_EQ(keysPastEnd(), 0);
    EXPECT_EQ(audio.liveDevices(), 0);
}

TEST_F(Creator, ARestartedNoteWaitsFiftyMillisecondsAndIsRecordedTwice) {
    input("r T 1\n");
    // The second 'a' comes 100 ms after the first; the trace shows a restart of c.wav instead of a
    // second play, yet the file holds two notes, 100 (2100-2000) and 300 (2400-2100).
    keys({{'k'}, {'k'}, {'a', 2000}, {'a', 2100}, {27, 2400}, {'k'}});
    Stworz();
    EXPECT_EQ(audio.trace({"play", "reset", "restart"}, true),
              (std::vector<std::string>{"2000 play c.wav", "2145 restart c.wav"}));
    // The pause runs between the key presses, not the restart.
    EXPECT_EQ(readFile("r.tsf"), "T 1 2 c.wav 100 c.wav 300 ");
}

TEST_F(Creator, NoteLimitStopsRecordingButNotSound) {
    // Clears the fixture's setup so a single level and key can replace it.
    testing_support::resetState();
    levels({{"A", "a"}});
    keyMap({{"c.wav", 'a', 0}});
    settings(5, 0, 7);
    audio.defaultLengthMs = 0; // every note has ended before the next key
    input("full T 1\n");
    std::vector<Key> k = {{'k'}, {'k'}};
    // kLimitNut + 1 presses, one ms apart; the last one is past the limit.
    for (int i = 0; i < kLimitNut + 1; ++i)
        k.push_back({'a', 2000 + i});
    // The last recorded press is at 2000+kLimitNut-1, so this Esc at 2000+kLimitNut+5 gives it a
    // pause of 6.
    k.push_back({27, 2000 + kLimitNut + 5});
    k.push_back({'k'});
    keys(k);
    Stworz();
    // Every press plays, the one refused for recording included.
    EXPECT_EQ(audio.calls("play").size(), static_cast<std::size_t>(kLimitNut + 1));
    const std::string file = readFile("full.tsf");
    // The header's note count stops at the limit, 100000.
    EXPECT_EQ(file.substr(0, 13), "T 1 100000 c.");
    // The last recorded note's pause reaches the Esc, past the refused press.
    EXPECT_EQ(file.substr(file.size() - 8), "c.wav 6 ");
    EXPECT_NE(out().find("Ilość dźwięków zagranych: 100000/100000.\nOsiągnięto limit nut!"),
              std::string::npos);
}

// The 3000000000 ms pause is larger than the largest 32-bit signed int, so the file stores
// 2147483647.
TEST_F(Creator, PauseTheFileCannotHoldIsCappedSoTheSongStillPlays) {
    input("long T 1\n");
    keys({{'k'}, {'k'}, {'a', 2000}, {27, 2000 + 3000000000LL}, {'k'}});
    Stworz();
    EXPECT_EQ(readFile("long.tsf"), "T 1 1 c.wav 2147483647 ");
}

// A held key records one note, and the pause before the next note runs to
// that note's key, whatever the repeats did meanwhile.
TEST_F(Creator, AHeldKeyRecordsOneNote) {
    input("song T 2010\n");
    std::vector<Key> k = {{'k'}, {'k', 1000}, {'a', 2000}};
    // Repeat events every 33 ms from 2500 to just under 4000 play nothing and record nothing.
    for (std::int64_t t = 2500; t < 4000; t += 33)
        k.push_back({'a', t, 0, platform::KeyEvent::Repeat});
    k.insert(k.end(), {{'s', 4000}, {27, 4500}, {'k'}});
    keys(k);
    Stworz();
    // c.wav's pause runs from its press at 2000 to the 's' at 4000, and e.wav's from 4000 to the
    // Esc at 4500.
    EXPECT_EQ(readFile("song.tsf"), "T 2010 2 c.wav 2000 e.wav 500 ");
    EXPECT_EQ(audio.trace({"play", "reset"}, true),
              (std::vector<std::string>{"2000 play c.wav", "4000 play e.wav"}));
}

// Playback fixture; FakeAudio's trace returns lines such as "5000 play a.wav", time first.
class Playback : public ScreenTest {
  protected:
    FakeAudio audio;
};

// The header gives title T_t, year 1999 and four notes; the title is shown with the underscore as
// a space, "T t".
TEST_F(Playback, DistinctSoundsLoadOnceAndNotesKeepTheirSchedule) {
    writeFile("s.tsf", "T_t 1999 4 a.wav 100 b.wav 200 a.wav 0 c.wav 300 ");
    keys({{'k', 5000}, {'k'}});
    // Play returns "ALL_OK" only when the song has been played through.
    EXPECT_EQ(Play("s.tsf"), "ALL_OK");
    EXPECT_EQ(out(), "Trwa zliczanie dźwięków...\n"
                     "Dodano dźwięk nr1!\nDodano dźwięk nr2!\nDodano dźwięk nr4!\n"
                     "Trwa generowanie dźwięku a.wav!\nTrwa generowanie dźwięku b.wav!\n"
                     "Trwa generowanie dźwięku c.wav!\n"
                     "Naciśnij dowolny przycisk aby zagrać utwór pt. T t!\n" +
                         testing_support::banner() +
                         "Utwór: T t, Rok Wydania: 1999\n"
                         "Granie dźwięku nr 0!\nGranie dźwięku nr 1!\nGranie dźwięku nr 0!\n"
                         "Granie dźwięku nr 2!\n"
                         "Koniec!\nNaciśnij dowolny klawisz, by kontynuować!\n");
    // Four notes but three openSound calls: the second a.wav reuses the loaded sound.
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
    // After Play returns, every sound and the device are released, and no sound was left alive
    // after its device.
    EXPECT_EQ(audio.liveSounds(), 0);
    EXPECT_EQ(audio.liveDevices(), 0);
    EXPECT_EQ(audio.soundsOutlivingDevice(), 0);
}

// The 9999 pause after b.wav ends the song there: the fade starts at 5100 without waiting, and
// c.wav is never played.
TEST_F(Playback, EndValueStopsAtItsNote) {
    writeFile("s.tsf", "T 1 3 a.wav 100 b.wav 9999 c.wav 100 ");
    keys({{'k', 5000}, {'k'}});
    EXPECT_EQ(Play("s.tsf"), "ALL_OK");
    EXPECT_EQ(audio.trace({"play", "reset"}, true),
              (std::vector<std::string>{"5000 play a.wav", "5100 play b.wav"}));
    EXPECT_EQ(clock.now, 5100 + audiere::kQuickFadeMs);
    EXPECT_NE(out().find("Granie dźwięku nr 1!\nKoniec!\n"), std::string::npos);
}

// Zero notes: nothing is loaded, and the start prompt leads straight to the end screen.
TEST_F(Playback, SongOfNoNotes) {
    writeFile("s.tsf", "T 1 0 ");
    keys({{'k'}, {'k'}});
    EXPECT_EQ(Play("s.tsf"), "ALL_OK");
    EXPECT_EQ(out(), "Trwa zliczanie dźwięków...\nNaciśnij dowolny przycisk aby zagrać utwór pt. "
                     "T!\n" +
                         testing_support::banner() +
                         "Utwór: T, Rok Wydania: 1\nKoniec!\n"
                         "Naciśnij dowolny klawisz, by kontynuować!\n");
}

TEST_F(Playback, MissingSoundOrFile) {
    writeFile("s.tsf", "T 1 3 a.wav 100 b.wav 100 c.wav 100 ");
    // Loading stops at the first sound that cannot be opened: b.wav is named, c.wav is never
    // generated and nothing plays.
    audio.missing = {"b.wav"};
    keys({{'k'}});
    EXPECT_EQ(Play("s.tsf"), "Can't find sound");
    // The two lines of the original, with one of reason between them.
    EXPECT_NE(out().find("Trwa generowanie dźwięku b.wav!\nNieznaleziono dźwięku b.wav\n"
                         "Powód: nie ma takiego pliku (nazwę bez ukośnika na początku liczy się "
                         "od\nkatalogu, w którym uruchomiono program).\n"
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
    // A missing song file gives a different result from a missing sound and takes the usual key
    // wait.
    EXPECT_EQ(Play("none.tsf"), "Can't find file!");
    EXPECT_EQ(out(), "Nie można odtworzyć pliku none.tsf!\nPowód: nie ma takiego pliku ani "
                     "katalogu.\nNaciśnij dowolny klawisz, by kontynuować!\n");
    EXPECT_EQ(keysLeft(), 0);

    // Without a device the missing file is told all the same, and nothing
    // waits for the start key.
    clearOutput();
    // noDevice leaves the audio device unavailable; the missing sound is still named and both
    // queued keys are used up.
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
                         "\nNaciśnij dowolny klawisz, by kontynuować!\n");
    EXPECT_TRUE(audio.calls().empty());
    EXPECT_EQ(keysLeft(), 0);
}

// Whole-line names: "my song" keeps its space, an empty line gives ".tsf", and " x" gives "x.tsf".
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
        EXPECT_EQ(out().find(testing_support::banner() + "Podaj nazwę pliku: "), 0u) << c.typed;
        EXPECT_NE(out().find("Koniec!"), std::string::npos) << c.typed;
        std::filesystem::remove(c.file);
    }
}

// The file with the Esc character in its name exists, so the refusal comes from the name check,
// not from a missing file.
TEST_F(Playback, PlayPrRefusesANameWithAControlCharacter) {
    writeFile("a\x1b"
              "b.tsf",
              "T 1 1 a.wav 100 ");
    input("\na\x1b"
          "b\n");
    keys({{'k'}, {'k'}});
    PlayPr();
    EXPECT_EQ(out(), testing_support::banner() + "Podaj nazwę pliku: Nazwa pliku nie może zawierać "
                                                 "znaków sterujących!\n"
                                                 "Naciśnij dowolny klawisz, by kontynuować!\n");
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
        EXPECT_NE(out().find("Koniec!\nNaciśnij dowolny klawisz, by kontynuować!\n"),
                  std::string::npos);
        EXPECT_EQ(clock.now, c.end);
        EXPECT_EQ(keysLeft(), 0);
        EXPECT_EQ(keysPastEnd(), 0);
        EXPECT_EQ(audio.liveSounds(), 0);
    }
}

// After a stop (Ctrl-Z, a stall) the song goes on from where it was with its
// own pauses, instead of firing the overdue notes at once.
TEST_F(Playback, AfterAStallTheSongKeepsItsPauses) {
    // b.wav was due at 5100, but the read begun at 5050 returns 3000 ms late, at 8050; b.wav
    // sounds then, c.wav keeps its pause of 100 and comes at 8150, and the last pause ends at
    // 8250.
    writeFile("s.tsf", "T 1 3 a.wav 100 b.wav 100 c.wav 100 ");
    // The key at 5050 is read 3 s late: the program was held up meanwhile.
    keys({{'k', 5000}, {'q', 5050, 3000}});
    EXPECT_EQ(Play("s.tsf"), "ALL_OK");
    EXPECT_EQ(audio.trace({"play", "reset"}, true),
              (std::vector<std::string>{"5000 play a.wav", "8050 play b.wav", "8150 play c.wav"}));
    EXPECT_EQ(clock.now, 8250 + audiere::kQuickFadeMs);
}
