// The melody creator (Stworz): its screens, the pauses it records between
// keys, its questions, and a held key recorded once.
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "formats/songfile.h"
#include "shell/screen.h"
#include "shell/state.h"
#include "songs/creator.h"
#include "support/fake_audio.h"
#include "support/harness.h"
#include "support/screens.h"

using testing_support::FakeAudio;
using testing_support::Key;
using testing_support::kSaved;
using testing_support::kSaveNamePrompt;
using testing_support::kSaveTitlePrompt;
using testing_support::kSaveYearPrompt;
using testing_support::ScreenTest;

// Two levels. 'a' plays c.wav on level 0 and g.wav on level 1, and 'd' has two entries, x.wav and
// y.wav. The list given to settings supplies up.wav, which the arrow slot 224 then 72 plays; slot
// 75 plays nothing.
class Creator : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        levels({{"A", "opis A"}, {"B", "opis B"}});
        keyMap({{"c.wav", 'a', 0},
                {"e.wav", 's', 0},
                {"x.wav", 'd', 0},
                {"y.wav", 'd', 0},
                {"g.wav", 'a', 1}});
        settings(5, 0, 7, {"up.wav", "0", "0", "0"});
    }
    FakeAudio audio;
};

// Pauses run from press to press: 2380-2000=380 and 2792-2380=412. The level change at 2500 and
// the unmapped 'q' add nothing. 'd' at 3100 records x.wav 0 and y.wav up to the arrow at 3300,
// giving 200. The empty slot at 3400 is skipped, so up.wav runs to Esc at 4550, giving 1250. That
// makes 6 notes.
TEST_F(Creator, RecordsThePauseBetweenNoteKeyPresses) {
    input("song Moja_piosenka 2010\n");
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
    // No sound or device is left open, and no sound outlived the device it played on.
    EXPECT_EQ(audio.liveSounds(), 0);
    EXPECT_EQ(audio.liveDevices(), 0);
    EXPECT_EQ(audio.soundsOutlivingDevice(), 0);
    const std::string o = out();
    EXPECT_NE(o.find("Ilość dźwięków zagranych: 0/100000.\nNaciśnij ESC by zakończyć!\n"
                     "Lista poziomów: \n -> 1. A\n  - 2. B\nOpis poziomu: opis A\n"),
              std::string::npos);
    EXPECT_NE(o.find("Ilość dźwięków zagranych: 6/100000.\n"), std::string::npos);
    EXPECT_NE(o.find("Trwa przygotowanie...\n" + kSaveNamePrompt + kSaveTitlePrompt +
                     kSaveYearPrompt + testing_support::kSaving + kSaved),
              std::string::npos);
}

// A key read returns after the press (the Esc waits for a possible sequence);
// the pauses run between the presses themselves.
TEST_F(Creator, PausesEndAtTheKeyPressNotWhenTheReadReturns) {
    input("song T 2010\n");
    // The third number delays when the read returns after the press. 's' is pressed at 2300 but
    // read 30 later, and the Esc is read 100 later, yet the file holds 300 and 200.
    keys({{'k'}, {'k', 1000}, {'a', 2000}, {'s', 2300, 30}, {27, 2500, 100}, {'k'}});
    Stworz();
    EXPECT_EQ(readFile("song.tsf"), "T 2010 2 c.wav 300 e.wav 200 ");
}

// Esc at the welcome screen leaves before any sound is loaded, so the audio sees no call.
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
    // Esc right after the ready key records nothing, and the song is saved with a count of 0.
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
    // Sounds load in key map order: c, e, x, y, then g on the second level.
    EXPECT_NE(out().find(prepare), std::string::npos) << out();
}

// Answers are read word by word. In "a Moja piosenka 1999", "piosenka" is refused as a year and
// 1999 is taken next. "20x1" is refused and "-7" accepted. "+2010" is accepted and written as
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
        EXPECT_EQ(out().find("Rok musi być liczbą całkowitą!\n" + kSaveYearPrompt) !=
                      std::string::npos,
                  c.yearRefused)
            << c.typed;
    }
}

TEST_F(Creator, FailedSaveAsksForAnotherNameAndKeepsTheRecording) {
    // The first save fails for the missing directory, and "dobry", the next word, is taken as the
    // new name; the title and year are not asked again.
    input("no_such_dir/x T 1 dobry\n");
    keys({{'k'}, {'k'}, {'a', 2000}, {27, 2500}, {'k'}});
    Stworz();
    EXPECT_EQ(readFile("dobry.tsf"), "T 1 1 c.wav 500 ");
    const std::string o = out();
    std::size_t failed = o.find(testing_support::kSaving +
                                "Nie udało się zapisać utworu do pliku no_such_dir/x.tsf! "
                                "Nagranie jest\nzachowane, podaj inną nazwę.\n" +
                                testing_support::kNoSuchFileReason + "\n" + kSaveNamePrompt +
                                testing_support::kSaving + kSaved);
    EXPECT_NE(failed, std::string::npos) << o;
    // find and rfind agree only if kSaved appears once.
    EXPECT_EQ(o.find(kSaved), o.rfind(kSaved)) << "said once, after the real save";
}

TEST_F(Creator, ANameWithAControlCharacterIsRefusedAndAskedForAgain) {
    // Esc, Esc with a letter, DEL and 0x01 are each refused as a name. The next line, dobry, is
    // then used.
    for (const char *name : {"\x1b", "\x1bx", "a\x7f", "\x01b"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(name)));
        clock.now = 1000; // the keys' times are the fake clock's
        input(std::string(name) + "\ndobry\nT\n1\n");
        keys({{'k'}, {'k'}, {'a', 2000}, {27, 2500}, {'k'}});
        clearOutput();
        Stworz();
        EXPECT_EQ(readFile("dobry.tsf"), "T 1 1 c.wav 500 ");
        EXPECT_NE(out().find(kSaveNamePrompt + testing_support::kControlInName + kSaveNamePrompt +
                             kSaveTitlePrompt),
                  std::string::npos)
            << out();
        // No file with a control character in its name was created by any refused attempt.
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            EXPECT_FALSE(MaZnakSterujacy(entry.path().filename().string())) << entry.path();
        std::filesystem::remove(dir / "dobry.tsf");
    }
}

// Input ends at the name prompt: nothing is saved, no key after the save is waited for, and the
// audio device is closed.
TEST_F(Creator, EndOfInputGivesUpTheSaveWithoutAKeyWait) {
    input("");
    keys({{'k'}, {'k'}, {'a'}, {27}});
    Stworz();
    EXPECT_EQ(out().find(kSaved), std::string::npos);
    EXPECT_EQ(keysPastEnd(), 0);
    EXPECT_EQ(audio.liveDevices(), 0);
}

TEST_F(Creator, ARestartedNoteWaitsFiftyMillisecondsAndIsRecordedTwice) {
    input("r T 1\n");
    keys({{'k'}, {'k'}, {'a', 2000}, {'a', 2100}, {27, 2400}, {'k'}});
    Stworz();
    // The second press restarts the sound, and the trace shows the restart at 2145. The file still
    // holds 100 and 300, the gaps between the presses at 2000, 2100 and Esc at 2400.
    EXPECT_EQ(audio.trace({"play", "reset", "restart"}, true),
              (std::vector<std::string>{"2000 play c.wav", "2145 restart c.wav"}));
    // The pause runs between the key presses, not the restart.
    EXPECT_EQ(readFile("r.tsf"), "T 1 2 c.wav 100 c.wav 300 ");
}

// kLimitNut+1 presses 1 ms apart all play, but the file counts 100000. The last recorded press is
// at 2000+kLimitNut-1, and Esc at 2000+kLimitNut+5 gives its pause of 6.
TEST_F(Creator, NoteLimitStopsRecordingButNotSound) {
    testing_support::resetState();
    levels({{"A", "a"}});
    keyMap({{"c.wav", 'a', 0}});
    settings(5, 0, 7);
    audio.defaultLengthMs = 0; // every note has ended before the next key
    input("full T 1\n");
    std::vector<Key> k = {{'k'}, {'k'}};
    for (int i = 0; i < kLimitNut + 1; ++i)
        k.push_back({'a', 2000 + i});
    k.push_back({27, 2000 + kLimitNut + 5});
    k.push_back({'k'});
    keys(k);
    Stworz();
    EXPECT_EQ(audio.calls("play").size(), static_cast<std::size_t>(kLimitNut + 1));
    const std::string file = readFile("full.tsf");
    EXPECT_EQ(file.substr(0, 13), "T 1 100000 c.");
    // The last recorded note's pause reaches the Esc, past the refused press.
    EXPECT_EQ(file.substr(file.size() - 8), "c.wav 6 ");
    EXPECT_NE(out().find("Ilość dźwięków zagranych: 100000/100000.\nOsiągnięto limit nut!"),
              std::string::npos);
}

TEST_F(Creator, PauseTheFileCannotHoldIsCappedSoTheSongStillPlays) {
    input("long T 1\n");
    keys({{'k'}, {'k'}, {'a', 2000}, {27, 2000 + 3000000000LL}, {'k'}});
    Stworz();
    // Esc 3000000000 ms after the note; the pause written is 2147483647, the largest signed 32-bit
    // value.
    EXPECT_EQ(readFile("long.tsf"), "T 1 1 c.wav 2147483647 ");
}

// A held key records one note, and the pause before the next note runs to
// that note's key, whatever the repeats did meanwhile.
TEST_F(Creator, AHeldKeyRecordsOneNote) {
    input("song T 2010\n");
    std::vector<Key> k = {{'k'}, {'k', 1000}, {'a', 2000}};
    // Repeats every 33 ms from 2500 to before 4000 add no note, so c.wav runs 4000-2000=2000 and
    // e.wav 4500-4000=500.
    for (std::int64_t t = 2500; t < 4000; t += 33)
        k.push_back({'a', t, 0, platform::KeyEvent::Repeat});
    k.insert(k.end(), {{'s', 4000}, {27, 4500}, {'k'}});
    keys(k);
    Stworz();
    EXPECT_EQ(readFile("song.tsf"), "T 2010 2 c.wav 2000 e.wav 500 ");
    EXPECT_EQ(audio.trace({"play", "reset"}, true),
              (std::vector<std::string>{"2000 play c.wav", "4000 play e.wav"}));
}

// One level and no g.wav; otherwise the keys and arrow slot are as in Creator.
class HeldKeyCreator : public testing_support::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        levels({{"A", "opis A"}});
        keyMap({{"c.wav", 'a', 0}, {"e.wav", 's', 0}, {"x.wav", 'd', 0}, {"y.wav", 'd', 0}});
        settings(5, 0, 7, {"up.wav", "0", "0", "0"});
    }
    testing_support::FakeAudio audio;
};

// Without the protocol a held key's first auto-repeat comes as a press; the
// repeat after it takes that note out of the recording again, and the note
// before runs on to the next key. Deliberate presses are all recorded.
TEST_F(HeldKeyCreator, TheFirstAutoRepeatOfAHeldKeyIsTakenBack) {
    using E = platform::KeyEvent;
    // In the held cases the press at 2500 is the first auto-repeat. The RepeatUndo at 2533 takes
    // its note back, and the note before runs to the next key or to Esc at 6000. The unmapped 'q'
    // recorded nothing, so its undo removes nothing. The 120 bpm presses have no undo and are all
    // kept.
    struct Case {
        const char *what;
        std::vector<Key> keys; // between the start and Esc at 6000
        const char *song;
    } cases[] = {
        {"held 2 s",
         {{'a', 2000}, {'a', 2500}, {'a', 2533, 0, E::RepeatUndo}, {'a', 2566, 0, E::RepeatGuess}},
         "T 1 1 c.wav 4000 "},
        {"held after another note, then a note",
         {{'s', 1500},
          {'d', 2000},
          {'d', 2500},
          {'d', 2533, 0, E::RepeatUndo},
          {'d', 2566, 0, E::RepeatGuess},
          {'s', 4000}},
         "T 1 4 e.wav 500 x.wav 0 y.wav 2000 e.wav 2000 "},
        {"an arrow held",
         {{224, 2000, 0, E::Press, true},
          {72, 2000},
          {224, 2500, 0, E::Press, true},
          {72, 2500},
          {224, 2533, 0, E::RepeatUndo, true},
          {72, 2533, 0, E::RepeatUndo}},
         "T 1 1 up.wav 4000 "},
        {"an unmapped key's undo takes nothing",
         {{'a', 2000}, {'q', 2200}, {'q', 2700}, {'q', 2733, 0, E::RepeatUndo}},
         "T 1 1 c.wav 4000 "},
        {"presses at 120 bpm",
         {{'a', 2000}, {'a', 2480}, {'a', 3000}, {'a', 3520}},
         "T 1 4 c.wav 480 c.wav 520 c.wav 520 c.wav 2480 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The clock starts at 0 here; the key times alone fix the pauses.
        clock.now = 0;
        input("r T 1\n");
        std::vector<Key> k = {{'k'}, {'k', 1000}};
        k.insert(k.end(), c.keys.begin(), c.keys.end());
        k.insert(k.end(), {{27, 6000}, {'k'}});
        keys(k);
        Stworz();
        EXPECT_EQ(readFile("r.tsf"), c.song);
        EXPECT_EQ(keysLeft(), 0);
    }
}
