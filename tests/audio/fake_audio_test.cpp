// The fake audio backend that the screen tests rely on. How its sounds play
// and end is checked against OpenAL in audio_test.cpp.
#include <gtest/gtest.h>

#include "audio/audio.h"
#include "support/fake_audio.h"
#include "support/harness.h"

using namespace audiere;
using testing_support::AudioCall;
using testing_support::FakeAudio;

namespace {

// Points the platform clock at the fake one, so every recorded call is stamped with clock.now;
// TearDown clears the pointer before the member clock is destroyed.
class FakeAudioTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::setClock(&clock); }
    void TearDown() override { platform::setClock(nullptr); }

    // The source is released when open returns, once the sound holds it, which is why
    // releaseSource follows openSound in the recorded calls.
    OutputStreamPtr open(AudioDevice *device, const char *file) {
        SampleSourcePtr source(AdrOpenSampleSource(file));
        return OutputStreamPtr(AdrOpenSound(device, source.get(), false));
    }

    testing_support::FakeClock clock; // starts at 1000
    FakeAudio audio;
};

// Times come from clock.now at each call: 1000 at the start, 1010 for play and 1030 for the rest;
// a value column holds 1 or 0 for success or truth, or the volume set.
TEST_F(FakeAudioTest, RecordsEveryCallWithTheClockTime) {
    {
        AudioDevicePtr device(AdrOpenDevice());
        OutputStreamPtr s = open(device.get(), "a.wav");
        s->setVolume(0.5f);
        s->setRepeat(false);
        clock.now += 10;
        s->play();
        clock.now += 20;
        EXPECT_TRUE(s->isPlaying());
        s->reset();
        s->stop();
        EXPECT_FALSE(s->isPlaying());
        // Releasing the sound here stamps releaseSound at 1030, while the device goes only at the
        // block's end, after the clock moves to 1035.
        s = OutputStreamPtr();
        clock.now += 5;
    }
    std::vector<AudioCall> want = {
        {1000, "openDevice", "", 1},        {1000, "openSource", "a.wav", 1},
        {1000, "openSound", "a.wav", 1},    {1000, "releaseSource", "a.wav", 0},
        {1000, "setVolume", "a.wav", 0.5f}, {1000, "setRepeat", "a.wav", 0},
        {1010, "play", "a.wav", 0},         {1030, "isPlaying", "a.wav", 1},
        {1030, "reset", "a.wav", 0},        {1030, "stop", "a.wav", 0},
        {1030, "isPlaying", "a.wav", 0},    {1030, "releaseSound", "a.wav", 0},
        {1035, "releaseDevice", "", 0},
    };
    EXPECT_EQ(audio.calls(), want);
    EXPECT_EQ(audio.calls("isPlaying").size(), 2u);
}

TEST_F(FakeAudioTest, MissingFilesAndNoDeviceGiveNull) {
    // A missing name makes openSource fail and open return null; noDevice is set only after the
    // first device is open, so just the later AdrOpenDevice fails.
    audio.missing = {"gone.wav"};
    AudioDevicePtr device(AdrOpenDevice());
    ASSERT_TRUE(device);
    EXPECT_FALSE(open(device.get(), "gone.wav"));
    EXPECT_TRUE(open(device.get(), "here.wav"));
    audio.noDevice = true;
    EXPECT_FALSE(AdrOpenDevice());
    std::vector<AudioCall> opens = audio.calls("openSource");
    ASSERT_EQ(opens.size(), 2u);
    // opens[0] is gone.wav, the failed open, with value 0.
    EXPECT_EQ(opens[0].value, 0) << "the failed open is recorded as such";
    EXPECT_EQ(audio.calls("openDevice").back().value, 0);
}

// Both sounds start at 1000; the short one plays at 99 ms but not at 100, so a sound's end is
// exclusive.
TEST_F(FakeAudioTest, SoundsPlayForTheirLength) {
    audio.defaultLengthMs = 1000;
    audio.lengthMs["short.wav"] = 100;
    AudioDevicePtr device(AdrOpenDevice());
    OutputStreamPtr normal = open(device.get(), "normal.wav");
    OutputStreamPtr shortOne = open(device.get(), "short.wav");
    normal->play();
    shortOne->play();
    struct {
        int after;
        bool normal, shortOne;
    } checks[] = {{0, true, true},
                  {99, true, true},
                  {100, true, false},
                  {999, true, false},
                  {1000, false, false}};
    for (const auto &c : checks) {
        // Set absolutely from 1000, where both sounds started, not advanced step by step.
        clock.now = 1000 + c.after;
        EXPECT_EQ(audio.playing("normal.wav"), c.normal) << "after " << c.after;
        EXPECT_EQ(audio.playing("short.wav"), c.shortOne) << "after " << c.after;
    }
}

TEST_F(FakeAudioTest, CountsWhatIsAliveAndSoundsReleasedAfterTheirDevice) {
    struct Case {
        bool deviceFirst;
        int outliving;
    } cases[] = {{false, 0}, {true, 1}};
    // Each case makes its own FakeAudio, so the counts it checks start at zero for that case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deviceFirst ? "device released first" : "sounds first");
        FakeAudio fresh;
        AudioDevicePtr device(AdrOpenDevice());
        OutputStreamPtr s = open(device.get(), "a.wav");
        EXPECT_EQ(fresh.liveDevices(), 1);
        EXPECT_EQ(fresh.liveSounds(), 1);
        EXPECT_EQ(fresh.liveSources(), 0) << "released once the sound is open";
        // With deviceFirst the device goes while the sound lives, counting one sound that outlived
        // it; the later reset of the null device does nothing.
        if (c.deviceFirst)
            device = AudioDevicePtr();
        s = OutputStreamPtr();
        device = AudioDevicePtr();
        EXPECT_EQ(fresh.liveDevices(), 0);
        EXPECT_EQ(fresh.liveSounds(), 0);
        EXPECT_EQ(fresh.soundsOutlivingDevice(), c.outliving);
    }
}

} // namespace
