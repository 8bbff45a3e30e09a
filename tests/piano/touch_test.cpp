// The touch in the modes, heard through the fake audio: dampers when keys are
// let go, the sustain pedal, and a song's recorded touch kept and played.
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "formats/bank.h"
#include "keys/keyqueue.h"
#include "piano/piano.h"
#include "shell/state.h"
#include "songs/creator.h"
#include "songs/playback.h"
#include "support/fake_audio.h"
#include "support/harness.h"

namespace {

using testing_support::FakeAudio;
using testing_support::Key;
using E = platform::KeyEvent;

// a: a damped sound (300 ms), b: one without a damper, up: a damped shortcut;
// Space is the pedal.
class Touch : public testing_support::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        levels({{"A", "opis A"}});
        keyMap({{"a.wav", 'a', 0}, {"b.wav", 'b', 0}});
        settings(5, 0, 7, {"up.wav", "0", "0", "0"});
        std::string blad;
        ASSERT_TRUE(CzytajBank("instrument P 0 300 pedal spacja dzwiek a.wav 60 P - "
                               "dzwiek b.wav 62 P bez dzwiek up.wav 64 P 200",
                               BankDzwiekow, blad))
            << blad;
        audio.defaultLengthMs = 5000;
        platform::setReleasesReported(true);
    }
    void TearDown() override {
        platform::setReleasesReported(false);
        ScreenTest::TearDown();
    }
    std::vector<std::string> heard() {
        return audio.trace({"play", "restart", "start", "fadeOut"}, true);
    }
    FakeAudio audio;
};

Key press(int code, std::int64_t at) {
    return {code, at};
}
Key release(int code, std::int64_t at) {
    return {code, at, 0, E::Release};
}

TEST_F(Touch, ADamperComesDownWhenTheKeyIsLetGoUnlessThePedalHoldsIt) {
    struct Case {
        const char *what;
        std::vector<Key> keys; // Esc at 9000 follows
        std::vector<std::string> heard;
    } cases[] = {
        {"let go: damped",
         {press('a', 2000), release('a', 2200)},
         {"2000 play a.wav", "2200 fadeOut a.wav"}},
        {"no damper: rings on", {press('b', 2000), release('b', 2200)}, {"2000 play b.wav"}},
        {"the pedal down first holds it until it comes up",
         {press(' ', 1900), press('a', 2000), release('a', 2200), release(' ', 2500)},
         {"2000 play a.wav", "2500 fadeOut a.wav"}},
        {"the pedal pressed while the key is down",
         {press('a', 2000), press(' ', 2100), release('a', 2200), release(' ', 2600)},
         {"2000 play a.wav", "2600 fadeOut a.wav"}},
        {"a key held through the pedal's release is not damped by it",
         {press(' ', 1900), press('a', 2000), release(' ', 2100), release('a', 2700)},
         {"2000 play a.wav", "2700 fadeOut a.wav"}},
        {"struck again under the pedal: only the new note's release damps",
         {press(' ', 1900), press('a', 2000), release('a', 2100), press('a', 2300),
          release(' ', 2500), release('a', 2700)},
         {"2000 play a.wav", "2345 restart a.wav", "2700 fadeOut a.wav"}},
        {"let go before its restart: damped once it has started",
         {press('a', 2000), release('a', 2100), press('a', 2150), release('a', 2170)},
         {"2000 play a.wav", "2100 fadeOut a.wav", "2195 restart a.wav", "2195 fadeOut a.wav"}},
        {"an arrow's shortcut let go",
         {{224, 2000, 0, E::Press, true},
          {72, 2000},
          {224, 2100, 0, E::Release, true},
          {72, 2100, 0, E::Release}},
         {"2000 play up.wav", "2100 fadeOut up.wav"}},
        {"a repeat neither plays nor damps",
         {press('a', 2000), {'a', 2500, 0, E::Repeat}, release('a', 2600)},
         {"2000 play a.wav", "2600 fadeOut a.wav"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        audio.clearCalls();
        clock.now = 1000;
        std::vector<Key> k = c.keys;
        k.push_back({27, 9000});
        keys(k);
        Graj();
        std::vector<std::string> h = heard();
        // What Esc fades at the end is another matter.
        std::erase_if(h, [](const std::string &s) { return s.starts_with("9000"); });
        EXPECT_EQ(h, c.heard);
        EXPECT_EQ(keysLeft(), 0);
    }
}

// Without releases the pedal's key would hold the dampers up for good.
TEST_F(Touch, ThePedalKeyWaitsForATerminalThatSaysWhenKeysAreLetGo) {
    platform::setReleasesReported(false);
    keys({press(' ', 1900), press('a', 2000), release('a', 2200), {27, 9000}});
    Graj();
    EXPECT_EQ(audio.trace({"fadeOut"}, true), std::vector<std::string>{"2200 fadeOut a.wav"});
}

TEST_F(Touch, TheCreatorKeepsTheTouchAndPlaybackPlaysItBack) {
    input("t T 1\n");
    keys({{'k'},
          {'k', 1000},
          press(' ', 1500),
          press('a', 2000),
          release('a', 2150),
          press('b', 2400),
          release(' ', 2600),
          press('a', 3000),
          {27, 3500},
          {'k'}});
    Stworz();
    // a held 150 ms; b let go only after Esc: unknown; a's second note still
    // down at Esc: unknown. The pedal from the first note's start (it was
    // down before it) to 600 ms.
    const std::string zapis = readFile("t.tsf");
    EXPECT_EQ(zapis, "T 1 3 a.wav 400 b.wav 600 a.wav 500 @dotyk 1 3 150 - ? - ? - 2 0 1 600 0 ");

    audio.clearCalls();
    keys({{'k', 5000}, {'k'}});
    EXPECT_EQ(Play("t.tsf"), "ALL_OK");
    EXPECT_EQ(heard(), (std::vector<std::string>{"5000 play a.wav", "5400 play b.wav",
                                                 "5600 fadeOut a.wav", "6000 play a.wav"}));
}

// A sound that two notes share: the first note's release, after the second
// started it again, leaves the second ringing. Velocities are gains.
TEST_F(Touch, PlaybackDampsOnlyTheNoteThatWasLetGo) {
    writeFile("s.tsf", "T 1 3 a.wav 100 a.wav 500 b.wav 500 @dotyk 1 3 300 127 200 64 100 32 0 ");
    keys({{'k', 5000}, {'k'}});
    EXPECT_EQ(Play("s.tsf"), "ALL_OK");
    std::vector<std::string> h;
    for (const testing_support::AudioCall &c : audio.calls())
        if (c.op == "play" || c.op == "start" || c.op == "reset" || c.op == "fadeOut")
            h.push_back(std::to_string(c.at) + " " + c.op + " " + c.file + " " +
                        std::to_string(c.value).substr(0, 5));
    EXPECT_EQ(h, (std::vector<std::string>{"5000 play a.wav 0.000", "5100 start a.wav 0.253",
                                           "5300 fadeOut a.wav 300.0", "5600 start b.wav 0.063"}));
}

} // namespace
