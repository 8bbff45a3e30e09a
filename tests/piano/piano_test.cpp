// Piano mode (Graj): the keys it acts on, the sounds it opens, plays and
// releases, the level list, and held keys.
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "piano/piano.h"
#include "shell/screen.h"
#include "shell/state.h"
#include "support/fake_audio.h"
#include "support/harness.h"
#include "support/screens.h"

using testing_support::AudioCall;
using testing_support::FakeAudio;
using testing_support::kAnyKey;
using testing_support::Key;
using testing_support::kNoSoundReason;
using testing_support::ScreenTest;

// A missing sound's reason as the list of unopened sounds gives it.
const std::string kNoFileReason = "nie ma takiego pliku (nazwę bez ukośnika na początku liczy "
                                  "się od katalogu, w którym uruchomiono program).";

class Piano : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        levels({{"A", "opis A"}, {"B", "opis B"}, {"C", "opis C"}});
        keyMap({{"a.wav", 'a', 0},
                {"b.wav", 'a', 0}, // two entries on one key
                {"w.wav", 'w', 0}, // a key that is also a command
                {"lb.wav", '[', 1},
                {"two.wav", '2', 0},
                {"c.wav", 'a', 1},
                {"z.wav", 'z', 2}});
        settings(5, 0, 7, {"up.wav", "0", "down.wav", "0"});
    }
    FakeAudio audio;
};

TEST_F(Piano, KeyHandling) {
    struct Case {
        const char *name;
        std::vector<Key> keys; // Esc follows
        std::vector<std::string> heard;
        int volume = 5;
    } cases[] = {
        {"two entries on one key", {{'a'}}, {"play a.wav", "play b.wav"}},
        {"w stops (see below), then plays its own sound",
         {{'a'}, {'w'}},
         {"play a.wav", "play b.wav", "play w.wav"}},
        {"W is no stop key", {{'W'}}, {}},
        {"[ moves up first, then its sound plays on the new level", {{'['}}, {"play lb.wav"}},
        {"2 plays on the current level, then selects the second",
         {{'2'}, {'a'}},
         {"play two.wav", "play c.wav"}},
        {"] on the first level stays", {{']'}, {'a'}}, {"play a.wav", "play b.wav"}},
        {"[ stops at the last level",
         {{'['}, {'['}, {'['}, {'z'}, {']'}, {'a'}},
         {"play lb.wav", "play z.wav", "play c.wav"}},
        {"a digit beyond the levels changes nothing", {{'5'}, {'a'}}, {"play a.wav", "play b.wav"}},
        {"3 selects the third level", {{'3'}, {'z'}}, {"play z.wav"}},
        {"arrows play their slots", {{224}, {72}, {224}, {80}}, {"play up.wav", "play down.wav"}},
        {"an empty slot does nothing", {{224}, {75}, {224}, {77}}, {}},
        {"a 0 prefix matches nothing and its code is a key of its own",
         {{0}, {59}, {'a'}},
         {"play a.wav", "play b.wav"}},
        {"+ raises the volume", {{'+'}, {'+'}}, {}, 7},
        {"- lowers the volume", {{'-'}}, {}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Glosnosc = 5;
        audio.clearCalls();
        std::vector<Key> k = c.keys;
        k.push_back({27});
        keys(k);
        Graj();
        EXPECT_EQ(audio.trace({"play", "reset", "stop"}), c.heard);
        EXPECT_EQ(Glosnosc, c.volume);
        EXPECT_EQ(keysLeft(), 0);
        EXPECT_EQ(keysPastEnd(), 0);
        EXPECT_EQ(audio.liveSounds(), 0);
        EXPECT_EQ(audio.liveDevices(), 0);
    }
}

TEST_F(Piano, VolumeKeysStopOnlyAtTheirLimits) {
    struct Case {
        int start;
        int key;
        int end;
        const char *shown; // on the screen after the key
    } cases[] = {
        {10, '+', 10, "Głośność: 100%!\n"},
        {0, '-', 0, "Głośność: 0%!\n"},
        {12, '+', 13, "Głośność: 130%!\n"},
        {12, '-', 11, "Głośność: 110%!\n"},
        {9, '+', 10, "Głośność: 100%!\n"},
        // A volume file can hold any int; it neither overflows nor wraps.
        {INT_MAX, '+', INT_MAX, "Głośność: 21474836470%!\n"},
        {INT_MIN, '-', INT_MIN, "Głośność: -21474836480%!\n"},
    };
    for (const Case &c : cases) {
        Glosnosc = c.start;
        audio.clearCalls();
        clearOutput();
        keys({{c.key}, {27}});
        Graj();
        EXPECT_EQ(Glosnosc, c.end) << c.start << " " << char(c.key);
        EXPECT_NE(out().find(c.shown), std::string::npos) << out();
        // A changed volume reaches every key-map sound, never the arrow slots.
        std::vector<AudioCall> set = audio.calls("setVolume");
        int after = 0;
        for (const AudioCall &s : set)
            if (s.value == static_cast<float>(c.end) / 10 && c.end != c.start) {
                ++after;
                EXPECT_NE(s.file, "up.wav");
                EXPECT_NE(s.file, "down.wav");
            }
        EXPECT_EQ(after, c.end != c.start ? IloscDzwiekow : 0) << c.start;
    }
}

TEST_F(Piano, SoundsOpenAtTheVolumeWithRepeatOff) {
    Glosnosc = 3;
    keys({{27}});
    Graj();
    for (const char *f : {"a.wav", "z.wav", "up.wav", "down.wav"}) {
        std::vector<std::string> ops;
        for (const AudioCall &c : audio.calls())
            if (c.file == f && (c.op == "setVolume" || c.op == "setRepeat"))
                ops.push_back(c.op + "=" + std::to_string(c.value));
        EXPECT_EQ(ops, (std::vector<std::string>{"setVolume=" + std::to_string(0.3f),
                                                 "setRepeat=" + std::to_string(0.0f)}))
            << f;
    }
}

// No stop cuts a wave: w fades out every key-map sound that plays (not the
// shortcuts), and Esc fades out all that still rings and waits for the fade
// before it releases them.
TEST_F(Piano, StopsFadeOutInsteadOfCutting) {
    keys({{'a', 2000},
          {224, 2100, 0, platform::KeyEvent::Press, true},
          {72, 2100},
          {'w', 2200},
          {'[', 2300},
          {27, 2400}});
    Graj();
    EXPECT_EQ(
        audio.trace({"play", "stop", "fadeOutQuick", "releaseSound"}, true),
        (std::vector<std::string>{
            "2000 play a.wav", "2000 play b.wav", "2100 play up.wav", "2200 fadeOutQuick a.wav",
            "2200 fadeOutQuick b.wav", "2200 play w.wav", "2300 play lb.wav",
            "2400 fadeOutQuick w.wav", "2400 fadeOutQuick lb.wav", "2400 fadeOutQuick up.wav",
            // released once the fade is over, key-map sounds last to first
            "2405 releaseSound z.wav", "2405 releaseSound c.wav", "2405 releaseSound two.wav",
            "2405 releaseSound lb.wav", "2405 releaseSound w.wav", "2405 releaseSound b.wav",
            "2405 releaseSound a.wav", "2405 releaseSound down.wav", "2405 releaseSound up.wav"}));
}

// The restart waits 50 ms after its key, its old note fading out over the
// last 5 ms of the wait, and the wait holds up no other key: b.wav, which had
// ended, plays at once on the same press.
TEST_F(Piano, APlayingSoundRestartsFiftyMillisecondsAfterItsKey) {
    audio.lengthMs["a.wav"] = 1000;
    audio.lengthMs["b.wav"] = 100;
    keys({{'a', 2000}, {'a', 2500}, {'a', 4000}, {27}});
    Graj();
    // At 2500 a.wav still sounds and b.wav has ended; at 4000 both have ended.
    EXPECT_EQ(
        audio.trace({"play", "reset", "restart"}, true),
        (std::vector<std::string>{"2000 play a.wav", "2000 play b.wav", "2500 play b.wav",
                                  "2545 restart a.wav", "4000 play a.wav", "4000 play b.wav"}));
    // Nothing waits in a sleep but the last fade, on Esc.
    EXPECT_EQ(clock.sleeps, std::vector<std::int64_t>{audiere::kQuickFadeMs});
}

// A note that ended by itself during the wait has nothing to fade: it
// starts again where the wait ends, as it always did.
TEST_F(Piano, ARestartWhoseNoteEndedMeanwhileStartsAtTheWaitsEnd) {
    audio.lengthMs["a.wav"] = 520;
    audio.lengthMs["b.wav"] = 100;
    keys({{'a', 2000}, {'a', 2500}, {27, 3000}});
    Graj();
    EXPECT_EQ(audio.trace({"play", "reset", "restart"}, true),
              (std::vector<std::string>{"2000 play a.wav", "2000 play b.wav", "2500 play b.wav",
                                        "2550 play a.wav"}));
}

TEST_F(Piano, ScreenAndReleaseOrder) {
    keys({{'a'}, {27}});
    Graj();
    const std::string screen = testing_support::banner() +
                               "Głośność: 50%!\nLista poziomów: \n -> 1. A\n  - 2. B\n  - 3. C\n"
                               "Opis poziomu: opis A\n";
    std::string loading;
    for (const char *f : {"a.wav", "b.wav", "w.wav", "lb.wav", "two.wav", "c.wav", "z.wav"})
        loading += "Trwa ładowanie dźwięku " + std::string(f) + "!\n";
    EXPECT_EQ(out(), loading + screen + screen);
    std::vector<std::string> released;
    for (const AudioCall &c : audio.calls())
        if (c.op == "releaseSound" || c.op == "releaseDevice")
            released.push_back(c.op + " " + c.file);
    EXPECT_EQ(released, (std::vector<std::string>{"releaseSound z.wav", "releaseSound c.wav",
                                                  "releaseSound two.wav", "releaseSound lb.wav",
                                                  "releaseSound w.wav", "releaseSound b.wav",
                                                  "releaseSound a.wav", "releaseSound down.wav",
                                                  "releaseSound up.wav", "releaseDevice "}));
}

TEST_F(Piano, MissingSoundIsNamedAndTheRestPlay) {
    audio.missing = {"b.wav", "down.wav"};
    keys({{'k'}, {'a'}, {224}, {80}, {27}});
    Graj();
    // One line of reason under the name, wrapped at 80 columns, said once.
    EXPECT_NE(out().find("Trwa ładowanie dźwięku b.wav!\nNieznaleziono dźwięku b.wav\n" +
                         kNoSoundReason + "Trwa ładowanie dźwięku w.wav!\n"),
              std::string::npos)
        << out();
    // Both named again above the key line, the shortcut's too.
    EXPECT_NE(out().find("Nieznaleziono dźwięku down.wav\n" + kNoSoundReason +
                         testing_support::kUnopenedHead + Zawin(" - b.wav: " + kNoFileReason) +
                         "\n" + Zawin(" - down.wav: " + kNoFileReason) + "\n" + kAnyKey),
              std::string::npos)
        << out();
    EXPECT_EQ(out().find("Nie ma takiego pliku!"), std::string::npos);
    EXPECT_EQ(audio.trace({"play", "reset", "stop"}), std::vector<std::string>{"play a.wav"});
    EXPECT_EQ(keysLeft(), 0);
}

TEST_F(Piano, NoDeviceIsSaidOnceAndTheModeRunsSilently) {
    audio.noDevice = true;
    keys({{'k'}, {'a'}, {224}, {72}, {27}});
    Graj();
    EXPECT_EQ(out().find(testing_support::kNoDeviceWarning), 0u);
    // The fake gives no reason: the warning says only that a key is awaited.
    EXPECT_NE(out().find("ALSOFT_DRIVERS=pulse)!\n" + kAnyKey), std::string::npos) << out();
    EXPECT_NE(out().find("Trwa ładowanie dźwięku z.wav!\n"), std::string::npos);
    EXPECT_EQ(out().find("Nieznaleziono"), std::string::npos);
    EXPECT_TRUE(audio.calls("openSound").empty()) << "files are checked, nothing is loaded";
    EXPECT_EQ(keysLeft(), 0);

    // A file that cannot be played is told without a device too.
    clearOutput();
    audio.missing = {"b.wav"};
    keys({{'k'}, {'k'}, {27}});
    Graj();
    EXPECT_NE(
        out().find("Trwa ładowanie dźwięku b.wav!\nNieznaleziono dźwięku b.wav\n" + kNoSoundReason),
        std::string::npos)
        << out();
    EXPECT_EQ(keysLeft(), 0);
}

TEST_F(Piano, EachReasonASoundCannotPlayHasItsLine) {
    using audiere::OpenFailure;
    struct Case {
        OpenFailure why;
        const char *line;
    } cases[] = {
        {OpenFailure::NoFile, "Powód: nie ma takiego pliku.\n"},
        {OpenFailure::Unreadable, "Powód: nie można odczytać pliku.\n"},
        {OpenFailure::NotSound,
         "Powód: to nie jest plik dźwiękowy, który ten program umie odczytać.\n"},
        {OpenFailure::TooLong, "Powód: dźwięk jest za długi (jeden dźwięk mieści najwyżej "
                               "536870911 ramek, ok. 3\ngodzin przy 48 kHz).\n"},
        {OpenFailure::TooManySounds,
         "Powód: za dużo dźwięków naraz, urządzenie nie ma dla niego miejsca.\n"},
    };
    for (const Case &c : cases) {
        clearOutput();
        audio.failures = {{"b.wav", c.why}};
        keys({{'k'}, {27}});
        Graj();
        EXPECT_NE(out().find(std::string("Nieznaleziono dźwięku b.wav\n") + c.line +
                             "Trwa ładowanie dźwięku w.wav!\n"),
                  std::string::npos)
            << c.line;
    }
}

TEST_F(Piano, NoLevelsPlaysNoKeysButLeavesOnEsc) {
    testing_support::resetState();
    keyMap({{"a.wav", 'a', 0}});
    settings(5, 0, 7, {"up.wav", "0", "0", "0"});
    keys({{'a'}, {'['}, {'1'}, {224}, {72}, {27}});
    Graj();
    EXPECT_EQ(audio.trace({"play", "reset", "stop"}), std::vector<std::string>{"play up.wav"});
    EXPECT_NE(out().find("Lista poziomów: \nOpis poziomu: brak poziomów"), std::string::npos);
}

TEST_F(Piano, TenLevelsAndMoreAreListedAndReachable) {
    std::vector<testing_support::Level> many;
    for (int i = 1; i <= 12; ++i)
        many.push_back({"L" + std::to_string(i), "d" + std::to_string(i)});
    levels(many);
    keyMap({{"ten.wav", 'x', 9}, {"twelve.wav", 'x', 11}});
    keys({{':'}, {'x'}, {'['}, {'['}, {'x'}, {27}});
    Graj();
    EXPECT_EQ(audio.trace({"play", "reset", "stop"}),
              (std::vector<std::string>{"play ten.wav", "play twelve.wav"}));
    EXPECT_NE(out().find("  - ;. L11\n -> <. L12\nOpis poziomu: d12\n"), std::string::npos);
}

// A held key is one note: its repeats, told by the terminal or guessed from
// their arrival, start no sound and stop none, but move the level and the
// volume as presses do; the next key sounds at the time it came.
TEST_F(Piano, AHeldKeyIsOneNote) {
    using platform::KeyEvent;
    audio.lengthMs["a.wav"] = 5000;
    for (KeyEvent repeat : {KeyEvent::Repeat, KeyEvent::RepeatGuess}) {
        SCOPED_TRACE(static_cast<int>(repeat));
        Glosnosc = 5;
        clock.now = 0;
        audio.clearCalls();
        std::vector<Key> k = {{'a', 1000}};
        for (std::int64_t t = 1500; t < 3500; t += 33)
            k.push_back({'a', t, 0, repeat});
        k.insert(k.end(), {{'w', 3600, 0, repeat},
                           {'+', 3700},
                           {'+', 3733, 0, repeat},
                           {'[', 3800},
                           {'[', 3833, 0, repeat},
                           {224, 3900, 0, repeat},
                           {72, 3900, 0, repeat},
                           {'z', 4000},
                           {27, 4100}});
        keys(k);
        Graj();
        std::vector<std::string> heard;
        for (const testing_support::AudioCall &c : audio.calls())
            if (c.op == "play" || c.op == "reset" || c.op == "stop")
                heard.push_back(c.op + " " + c.file + " " + std::to_string(c.at));
        // [ is a sound key of the second level: its press plays there.
        EXPECT_EQ(heard, (std::vector<std::string>{"play a.wav 1000", "play b.wav 1000",
                                                   "play lb.wav 3800", "play z.wav 4000"}));
        EXPECT_EQ(Glosnosc, 7);
        EXPECT_EQ(keysLeft(), 0);
    }
}

// Without the protocol a held key's first auto-repeat comes as a press; the
// repeat after it undoes that press's restart before it sounds. A note that
// had already ended sounds again, and deliberate presses all sound.
TEST_F(Piano, TheFirstAutoRepeatIsUndoneBeforeItsRestartSounds) {
    using E = platform::KeyEvent;
    struct Case {
        const char *what;
        std::int64_t lengthMs; // of a.wav and b.wav
        std::vector<Key> keys; // Esc follows
        std::vector<std::string> heard;
    } cases[] = {
        {"held 2 s, the note still sounding",
         5000,
         {{'a', 1000}, {'a', 1500}, {'a', 1533, 0, E::RepeatUndo}, {'a', 1566, 0, E::RepeatGuess}},
         {"1000 play a.wav", "1000 play b.wav"}},
        {"held, the note ended before the first repeat",
         300,
         {{'a', 1000}, {'a', 1500}, {'a', 1533, 0, E::RepeatUndo}},
         {"1000 play a.wav", "1000 play b.wav", "1500 play a.wav", "1500 play b.wav"}},
        {"an arrow held",
         5000,
         {{224, 1000, 0, E::Press, true},
          {72, 1000},
          {224, 1500, 0, E::Press, true},
          {72, 1500},
          {224, 1533, 0, E::RepeatUndo, true},
          {72, 1533, 0, E::RepeatUndo}},
         {"1000 play up.wav"}},
        {"presses at 120 bpm, 500 ms +- 20 ms apart",
         5000,
         {{'a', 1000}, {'a', 1480}, {'a', 2000}, {'a', 2520}},
         {"1000 play a.wav", "1000 play b.wav", "1525 restart a.wav", "1525 restart b.wav",
          "2045 restart a.wav", "2045 restart b.wav", "2565 restart a.wav", "2565 restart b.wav"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clock.now = 0;
        audio.clearCalls();
        audio.lengthMs["a.wav"] = audio.lengthMs["b.wav"] = c.lengthMs;
        audio.lengthMs["up.wav"] = c.lengthMs;
        std::vector<Key> k = c.keys;
        k.push_back({27, 4000});
        keys(k);
        Graj();
        EXPECT_EQ(audio.trace({"play", "reset", "restart"}, true), c.heard);
        EXPECT_EQ(keysLeft(), 0);
    }
}

// A wait for any key takes a fresh press: a held key's repeats, a two-code
// key's included, and keys let go are passed over whole.
TEST_F(Piano, AWaitTakesAFreshPress) {
    using platform::KeyEvent;
    keys({{224, -1, 0, KeyEvent::Repeat, true},
          {80, -1, 0, KeyEvent::Repeat},
          {'a', -1, 0, KeyEvent::Release},
          {'x', -1, 0, KeyEvent::Repeat},
          {'k'},
          {224, -1, 0, KeyEvent::Press, true},
          {72}});
    EXPECT_EQ(Klawisz(), 'k');
    EXPECT_EQ(Klawisz(), 224);
    EXPECT_EQ(Klawisz(), 72);
    EXPECT_EQ(keysLeft(), 0);
}
