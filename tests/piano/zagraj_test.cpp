// The single sound test (Zagraj): the key map's sounds listed, each choice
// played for two seconds, and why a sound or the device did not open.
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "piano/zagraj.h"
#include "shell/screen.h"
#include "shell/state.h"
#include "support/fake_audio.h"
#include "support/harness.h"
#include "support/screens.h"

using testing_support::AudioCall;
using testing_support::FakeAudio;
using testing_support::kAnyKey;
using testing_support::Key;
using testing_support::kListEnd;
using testing_support::kNoSoundReason;
using testing_support::kOutOfRange;
using testing_support::ScreenTest;

class SingleSound : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        keyMap({{"a.wav", 'a', 0}, {"b.wav", 'b', 1}});
        Glosnosc = 0;
    }
    FakeAudio audio;
};

TEST_F(SingleSound, PlaysEachChoiceForTwoSecondsAtTheDefaultVolume) {
    input("1 2 0\n");
    audio.lengthMs["a.wav"] = 5000;
    Zagraj();
    EXPECT_EQ(audio.trace({"play", "reset", "stop"}),
              (std::vector<std::string>{"play a.wav", "play b.wav"}));
    EXPECT_EQ(clock.sleeps, (std::vector<std::int64_t>{2000, 2000}));
    EXPECT_TRUE(audio.calls("setVolume").empty());
    EXPECT_TRUE(audio.calls("setRepeat").empty());
    // Each choice has its own device, released after its sound.
    std::vector<std::string> life;
    for (const AudioCall &c : audio.calls())
        if (c.op == "openDevice" || c.op == "releaseSound" || c.op == "releaseDevice")
            life.push_back(c.op);
    EXPECT_EQ(life, (std::vector<std::string>{"openDevice", "releaseSound", "releaseDevice",
                                              "openDevice", "releaseSound", "releaseDevice"}));
    const std::string list = testing_support::banner() +
                             "Który dźwięk chcesz zagrać: \n    1. a.wav\n    2. b.wav\n" +
                             kListEnd;
    EXPECT_EQ(out(), list + list + list);
}

TEST_F(SingleSound, OutOfRangeAndWrongInput) {
    struct Case {
        const char *typed;
        int keyWaits;
        int lists;
    } cases[] = {
        {"3\n0\n", 1, 2},
        {"-1\n0\n", 1, 2},
        {"x 1\n", 0, 1},
        {"", 0, 1},
    };
    for (const Case &c : cases) {
        input(c.typed);
        std::vector<Key> k(c.keyWaits, {'k'});
        keys(k);
        clearOutput();
        audio.clearCalls();
        Zagraj();
        EXPECT_TRUE(audio.trace({"play", "reset", "stop"}).empty()) << c.typed;
        EXPECT_EQ(keysLeft(), 0) << c.typed;
        EXPECT_EQ(keysPastEnd(), 0) << c.typed;
        std::size_t lists = 0;
        for (std::size_t p = out().find(kListEnd); p != std::string::npos;
             p = out().find(kListEnd, p + 1))
            ++lists;
        EXPECT_EQ(lists, static_cast<std::size_t>(c.lists)) << c.typed;
        // Only this program checks the number: its warning says a key is awaited.
        EXPECT_EQ(out().find(kOutOfRange + kAnyKey) != std::string::npos, c.keyWaits == 1)
            << c.typed;
    }
}

// The test's own report of a sound that does not open, and of no device:
// each says why, then that a key is awaited, and waits once.
TEST_F(SingleSound, ASoundOrDeviceThatDoesNotOpenSaysWhyAndThatItWaits) {
    const std::string list = testing_support::banner() +
                             "Który dźwięk chcesz zagrać: \n    1. a.wav\n    2. b.wav\n" +
                             kListEnd;
    audio.missing = {"b.wav"};
    input("2 0\n");
    keys({{'k'}});
    Zagraj();
    EXPECT_EQ(out(), list + "Nieznaleziono dźwięku b.wav\n" + kNoSoundReason + kAnyKey + list);
    EXPECT_EQ(keysLeft(), 0);

    clearOutput();
    audio.noDevice = true;
    input("1 0\n");
    keys({{'k'}});
    Zagraj();
    EXPECT_EQ(out(), list + testing_support::kNoDeviceWarning + "\n" + kAnyKey + list);
    EXPECT_EQ(keysLeft(), 0);
}

TEST_F(SingleSound, EmptyKeyMapListsOnlyTheExit) {
    testing_support::resetState();
    settings(5, 0, 7);
    keyMap({});
    input("0\n");
    Zagraj();
    EXPECT_EQ(out(), testing_support::banner() + "Który dźwięk chcesz zagrać: \n" + kListEnd);
}
