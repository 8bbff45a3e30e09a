// MIDI events in piano mode, heard through the fake audio: what the mode's
// own keys do to the sounds a keyboard plays, and keyboards that come and go.
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "formats/bank.h"
#include "keys/keycodes.h"
#include "keys/keyqueue.h"
#include "piano/piano.h"
#include "shell/state.h"
#include "support/fake_audio.h"
#include "support/harness.h"

namespace {

using testing_support::FakeAudio;
using testing_support::Key;
using E = platform::KeyEvent;

// a and b on the keys, c only in the bank: a keyboard plays all three, the
// instrument's whole range; up is an arrow's.
class MidiKeys : public testing_support::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        levels({{"A", "opis A"}});
        keyMap({{"a.wav", 'a', 0}, {"b.wav", 'b', 0}});
        settings(5, 0, 7, {"up.wav", "0", "0", "0"});
        std::string blad;
        ASSERT_TRUE(CzytajBank("instrument P 0 300 dzwiek a.wav 60 P - dzwiek b.wav 62 P - "
                               "dzwiek c.wav 64 P -",
                               BankDzwiekow, blad))
            << blad;
        audio.defaultLengthMs = 5000;
    }
    void TearDown() override {
        platform::setMidiSources({});
        ScreenTest::TearDown();
    }
    FakeAudio audio;
};

Key noteOn(int note, std::int64_t at) {
    return {kod::kMidiNuta, at, 0, E::Press, false, static_cast<unsigned char>(note), 100};
}
// The keyboards linked changed: count of them now.
Key sources(int count, std::int64_t at) {
    return {kod::kMidiZrodla, at, 0, E::Press, false, 0, static_cast<unsigned char>(count)};
}

// The volume keys set every sound a keyboard may play, those only the bank
// has too, and still not the arrows'.
TEST_F(MidiKeys, TheVolumeKeysReachEverySoundOfTheInstrument) {
    keys({{'-', 2000}, noteOn(64, 2100), {27, 9000}});
    Graj();
    std::vector<std::string> set;
    for (const testing_support::AudioCall &c : audio.calls("setVolume"))
        if (c.value == 0.4f)
            set.push_back(c.file);
    std::sort(set.begin(), set.end());
    EXPECT_EQ(set, (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(audio.trace({"play", "start"}), std::vector<std::string>{"start c.wav"});
}

// One keyboard unplugged as another comes: both news are in the queue before
// the mode takes the first, which must still let the notes go. Each tells
// how many keyboards were linked then, not how many are by the time it is read.
TEST_F(MidiKeys, AKeyboardGoneAsAnotherComesLeavesNoNoteHanging) {
    platform::setMidiSources(
        [this] { return std::vector<std::string>{clock.now < 3000 ? "first" : "second"}; });
    keys({noteOn(60, 2000), sources(0, 3000), sources(1, 3000), {27, 9000}});
    Graj();
    EXPECT_EQ(audio.trace({"play", "start", "fadeOut"}, true),
              (std::vector<std::string>{"2000 start a.wav", "3000 fadeOut a.wav"}));
}

} // namespace
