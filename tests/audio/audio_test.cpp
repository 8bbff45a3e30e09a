// The OpenAL backend heard through OpenAL Soft's loopback device: sleeps of
// the test clock mix exactly that many frames, so what the adapter plays is
// checked to the sample, with no wall clock.
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <poll.h>
#include <sndfile.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_openal.h"
#include "audio/out/live/output_choice.h"
#include "support/e2e.h"
#include "support/fake_audio.h"
#include "support/harness.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/wav.h"
#include "sys/clock.h"
#include "text/charset.h"

using namespace audiere;
using testing_support::FakeAudio;
using testing_support::kFramesPerMs;
using testing_support::kLoopbackRate;
using testing_support::Placement;
using testing_support::RenderClock;
using testing_support::TempDir;

namespace {

// A real device opened here goes nowhere, on the outputs the program chooses.
class NullOutput : public ::testing::Environment {
  public:
    // Runs once before any test in this binary and overwrites an ALSOFT_DRIVERS already set, so
    // devices opened through AdrOpenDevice use OpenAL Soft's null driver.
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        audiere::setOutputChoice(audiere::chooseOutputs);
    }
};
// The variable only registers the environment at static initialization; gtest owns and deletes it.
const auto *const nullOutput = ::testing::AddGlobalTestEnvironment(new NullOutput);

// Writes samples (full scale 1, multiples of 1/32768) in a libsndfile
// subtype; integer formats get them exactly.
bool writeSound(const std::string &path, int channels, const std::vector<float> &samples,
                int subtype = SF_FORMAT_PCM_16, int rate = kLoopbackRate) {
    // Fails when libsndfile cannot open the file for writing or writes fewer frames than given.
    // samples.size() should be a multiple of channels, since frames is rounded down.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
    sf_count_t put;
    if (subtype == SF_FORMAT_FLOAT) {
        put = sf_writef_float(f, samples.data(), frames);
    } else {
        std::vector<int> ints;
        ints.reserve(samples.size());
        // A 16-bit step scaled into the top half of a 32-bit int, which sf_writef_int treats as
        // full scale: 0.5 becomes 16384 and then 1073741824, exact for 16- and 24-bit files.
        for (float x : samples)
            ints.push_back(static_cast<int>(std::lrint(x * 32768.0f)) * 65536);
        put = sf_writef_int(f, ints.data(), frames);
    }
    // The file is closed whether or not every frame went in.
    return sf_close(f) == 0 && put == frames;
}

// Every channels-th sample from index c: with channels 2, c 0 is the left channel and c 1 the
// right.
std::vector<float> channel(const std::vector<float> &x, int channels, int c) {
    std::vector<float> out;
    for (std::size_t i = c; i < x.size(); i += channels)
        out.push_back(x[i]);
    return out;
}

// Milliseconds as frames at the loopback rate, the unit in which the rendered channels and
// placed() positions are counted.
constexpr std::int64_t ms(std::int64_t m) {
    return m * kFramesPerMs;
}

class AdapterTest : public ::testing::Test {
  protected:
    // The global clock is cleared before the clock it points to is destroyed, so nothing reaches a
    // freed RenderClock between tests.
    void TearDown() override {
        platform::setClock(nullptr);
        clock.reset();
        fake.reset();
    }

    std::string sound(const std::string &name, int channels, const std::vector<float> &samples,
                      int subtype = SF_FORMAT_PCM_16) {
        std::string path = files.path() / name;
        EXPECT_TRUE(writeSound(path, channels, samples, subtype)) << path;
        // The fake learns each file's length from here, in whole milliseconds by integer division:
        // ms(150) frames give 150.
        if (fake)
            fake->lengthMs[path] =
                static_cast<std::int64_t>(samples.size() / channels) / kFramesPerMs;
        return path;
    }
    OutputStreamPtr open(const AudioDevicePtr &device, const std::string &path) {
        // Only the stream is returned; the source pointer is dropped when this returns.
        SampleSourcePtr source(AdrOpenSampleSource(path.c_str()));
        EXPECT_TRUE(source) << path;
        OutputStreamPtr s(AdrOpenSound(device.get(), source.get(), false));
        EXPECT_TRUE(s) << path;
        return s;
    }
    // A loopback device whose output the test clock renders, from time 0;
    // with the fake backend, a fake device on the fake clock.
    AudioDevicePtr openDevice() {
        // A fake exists only when SoundBehaviourTest's Fake parameter made one in SetUp; every
        // other test takes the loopback path.
        if (fake) {
            platform::setClock(&fakeClock);
            fakeClock.now = 0;
            return AudioDevicePtr(AdrOpenDevice());
        }
        AudioDevicePtr device(openLoopbackDevice(kLoopbackRate));
        EXPECT_TRUE(device);
        clock = std::make_unique<RenderClock>(device.get());
        platform::setClock(clock.get());
        return device;
    }
    // An absolute time counted from the device's opening, not a delay. On the RenderClock the
    // sleep renders the frames up to it.
    void at(std::int64_t m) { platform::clock().sleepUntilMs(m); }

    TempDir files;
    std::unique_ptr<RenderClock> clock;
    std::unique_ptr<FakeAudio> fake;
    testing_support::FakeClock fakeClock;
};

// The scenarios that the fake must play out as OpenAL does.
enum class Kind { OpenAL, Fake };
// gtest prints the parameter through this in failure messages.
void PrintTo(Kind k, std::ostream *os) {
    *os << (k == Kind::OpenAL ? "OpenAL" : "Fake");
}
class SoundBehaviourTest : public AdapterTest, public ::testing::WithParamInterface<Kind> {
  protected:
    void SetUp() override {
        // The fake must exist before openDevice or sound is called, since both check it to choose
        // their path.
        if (GetParam() == Kind::Fake)
            fake = std::make_unique<FakeAudio>();
    }
};
INSTANTIATE_TEST_SUITE_P(Backends, SoundBehaviourTest, ::testing::Values(Kind::OpenAL, Kind::Fake),
                         [](const auto &info) {
                             // Test names end in OpenAL or Fake.
                             return info.param == Kind::OpenAL ? "OpenAL" : "Fake";
                         });

TEST_P(SoundBehaviourTest, PlayResetAndStopAsTheProgramUsesThem) {
    // A 150 ms sound, so each step's expected isPlaying follows from that length. Play at 220 ends
    // at 370 and play at 450 ends at 600, which at(599) and at(650) check.
    const std::vector<float> x = testing_support::exactRamp(ms(150));
    std::string path = sound("s.wav", 1, x);
    struct Step {
        int at;
        void (OutputStream::*op)();
        bool playingAfter;
    } steps[] = {
        {50, &OutputStream::play, true},    // first play
        {100, &OutputStream::reset, true},  // reset while playing: from the beginning
        {130, &OutputStream::play, true},   // play while playing: from the beginning too
        {160, &OutputStream::stop, false},  // stop silences it
        {200, &OutputStream::reset, false}, // reset of a stopped sound does not start it
        {220, &OutputStream::play, true},   // play after stop: from the beginning
        {400, &OutputStream::reset, false}, // ended by itself (at 370): reset does not start it
        {450, &OutputStream::play, true},   // play after the end
    };
    AudioDevicePtr device = openDevice();
    OutputStreamPtr s = open(device, path);
    for (const Step &step : steps) {
        at(step.at);
        (s.get()->*step.op)();
        EXPECT_EQ(s->isPlaying(), step.playingAfter) << "after the step at " << step.at;
    }
    at(599);
    EXPECT_TRUE(s->isPlaying());
    at(650);
    EXPECT_FALSE(s->isPlaying());
    if (fake)
        return; // nothing to hear
    // Each {from, to} is a pass cut off by the next reset, play or stop, and each {from} a pass
    // heard whole. That gives starts at 50, 100, 130, 220 and 450 in a 650 ms render.
    std::vector<float> want = testing_support::placed(
        x, ms(650),
        {{ms(50), ms(100)}, {ms(100), ms(130)}, {ms(130), ms(160)}, {ms(220)}, {ms(450)}});
    // The mono file reaches both output channels at the same level, so both equal one placed
    // signal.
    EXPECT_EQ(clock->left, want);
    EXPECT_EQ(clock->right, want);
}

TEST_P(SoundBehaviourTest, RepeatLoopsUntilTurnedOff) {
    // A 100 ms loop started at 50 begins passes at 50, 150 and 250. Repeat is turned off at 280,
    // inside the third pass, which still ends at 350, so the sound plays at 349 and not at 400.
    const std::vector<float> x = testing_support::exactRamp(ms(100), 1, 13);
    std::string path = sound("loop.wav", 1, x);
    AudioDevicePtr device = openDevice();
    OutputStreamPtr s = open(device, path);
    s->setRepeat(true);
    at(50);
    s->play();
    at(280);
    EXPECT_TRUE(s->isPlaying());
    s->setRepeat(false); // the pass under way is the last
    at(349);
    EXPECT_TRUE(s->isPlaying());
    at(400);
    EXPECT_FALSE(s->isPlaying());
    if (fake)
        return;
    EXPECT_EQ(clock->left, testing_support::placed(x, ms(400), {{ms(50)}, {ms(150)}, {ms(250)}}));
}

TEST_F(AdapterTest, LevelIsTheFilesTimesTheVolume) {
    const std::vector<float> x = testing_support::exactRamp(ms(20), 1, 64);
    const std::vector<float> st = testing_support::exactRamp(ms(20), 2, 64);
    struct Case {
        const char *what;
        int channels;
        std::vector<float> samples;
        int subtype;
        float volume;
        float gain; // of the file's samples
    } cases[] = {
        {"16-bit mono", 1, x, SF_FORMAT_PCM_16, 1.0f, 1.0f},
        {"24-bit mono", 1, x, SF_FORMAT_PCM_24, 1.0f, 1.0f},
        {"float mono", 1, x, SF_FORMAT_FLOAT, 1.0f, 1.0f},
        {"16-bit stereo", 2, st, SF_FORMAT_PCM_16, 1.0f, 1.0f},
        {"float stereo", 2, st, SF_FORMAT_FLOAT, 1.0f, 1.0f},
        {"volume 0.5", 1, x, SF_FORMAT_PCM_16, 0.5f, 0.5f},
        {"volume 0", 1, x, SF_FORMAT_PCM_16, 0.0f, 0.0f},
        {"volume above 1: the file's own level", 1, x, SF_FORMAT_PCM_16, 1.5f, 1.0f},
        {"negative volume: silence", 1, x, SF_FORMAT_PCM_16, -1.0f, 0.0f},
    };
    int n = 0;
    // Each case opens a new device, so its render starts from frame 0, and at(30) renders 30 ms
    // for a 20 ms file with the last 10 ms silent. The cases show the volume clamped to 0..1: 1.5
    // plays at the file's level and -1 is silent.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AudioDevicePtr device = openDevice();
        OutputStreamPtr s = open(
            device, sound("case" + std::to_string(n++) + ".wav", c.channels, c.samples, c.subtype));
        s->setVolume(c.volume);
        s->play();
        at(30);
        const std::vector<float> l = channel(c.samples, c.channels, 0);
        // For mono, channels - 1 is 0, so both sides expect the one channel; for stereo, the right
        // side expects channel 1.
        const std::vector<float> r = channel(c.samples, c.channels, c.channels - 1);
        EXPECT_EQ(clock->left, testing_support::placed(l, ms(30), {{0, ms(30), c.gain}}));
        EXPECT_EQ(clock->right, testing_support::placed(r, ms(30), {{0, ms(30), c.gain}}));
    }
}

TEST_F(AdapterTest, MoreThanTwoChannelsAreMixedDownToTheFrontPair) {
    const std::vector<float> a = testing_support::exactRamp(ms(10), 1, 64);
    const std::vector<float> b = testing_support::exactRamp(ms(10), 1, 96);
    // Close to one over the square root of two.
    constexpr float g = 0.70710678f;
    // In the usual order of each count: L R C LFE BL BR for six channels.
    struct Case {
        const char *what;
        int channels;
        int aAt, bAt;         // channels that carry a and b
        float aL, aR, bL, bR; // how much of each reaches left and right
    } cases[] = {
        {"5.1, front pair only", 6, 0, 1, 1, 0, 0, 1},
        {"5.1, centre and LFE", 6, 2, 3, g, g, 0, 0},
        {"5.1, rear pair", 6, 4, 5, g, 0, 0, g},
        {"quad, rear pair", 4, 2, 3, g, 0, 0, g},
        {"three channels, centre", 3, 2, 0, g, g, 1, 0},
    };
    // Read across the cases: a front channel goes whole to its side, centre goes to both sides at
    // g, LFE is dropped, and a rear channel goes to its own side at g. With three channels,
    // channel 0 is whole on the left and channel 2 is the centre.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Channels other than aAt and bAt stay silent, so only a and b reach the mix.
        std::vector<float> samples(a.size() * c.channels, 0.0f);
        for (std::size_t f = 0; f < a.size(); ++f) {
            samples[f * c.channels + c.aAt] = a[f];
            samples[f * c.channels + c.bAt] = b[f];
        }
        AudioDevicePtr device = openDevice();
        OutputStreamPtr s =
            open(device, sound("multi" + std::to_string(n++) + ".wav", c.channels, samples));
        s->play();
        at(10);
        // The tolerance, 0.6 / 32768, is a little over the half step by which rounding can move a
        // sample.
        for (std::size_t f = 0; f < a.size(); ++f) {
            // 16-bit storage rounds each mixed sample.
            ASSERT_NEAR(clock->left[f], a[f] * c.aL + b[f] * c.bL, 0.6 / 32768) << "frame " << f;
            ASSERT_NEAR(clock->right[f], a[f] * c.aR + b[f] * c.bR, 0.6 / 32768) << "frame " << f;
        }
    }
}

TEST_F(AdapterTest, SoundsOfOneFileShareOneDecodedBufferButPlayApart) {
    const std::vector<float> a = testing_support::exactRamp(ms(100), 1, 5);
    const std::vector<float> b = testing_support::exactRamp(ms(50), 1, 9);
    std::string pa = sound("a.wav", 1, a), pb = sound("b.wav", 1, b);
    AudioDevicePtr device = openDevice();
    // decodedFiles counts files decoded on this device: none before any sound, then 2 after three
    // opens of a.wav and one of b.wav.
    EXPECT_EQ(openalDeviceInfo(device.get()).decodedFiles, 0);
    OutputStreamPtr a1 = open(device, pa), a2 = open(device, pa), a3 = open(device, pa);
    OutputStreamPtr b1 = open(device, pb);
    EXPECT_EQ(openalDeviceInfo(device.get()).decodedFiles, 2);
    at(10);
    a1->play();
    at(40);
    a2->play(); // a1 goes on: each sound has its own source
    b1->play();
    at(150);
    // a3 was opened but never played, so it adds nothing to the mix.
    EXPECT_FALSE(a3->isPlaying());
    // Both passes of a, 100 ms from 10 and from 40, end before 150. They overlap from 40 to 110,
    // and b, from 40 to 90, adds to both.
    std::vector<float> want = testing_support::placed(a, ms(150), {{ms(10)}, {ms(40)}});
    std::vector<float> bs = testing_support::placed(b, ms(150), {{ms(40)}});
    for (std::size_t i = 0; i < want.size(); ++i)
        want[i] += bs[i];
    EXPECT_EQ(clock->left, want);

    // This device is not the clock's and is never rendered; only its count is checked.
    AudioDevicePtr second(openLoopbackDevice(kLoopbackRate));
    ASSERT_TRUE(second);
    OutputStreamPtr again = open(second, pa);
    EXPECT_EQ(openalDeviceInfo(second.get()).decodedFiles, 1) << "each device has its own";
}

TEST_F(AdapterTest, OneSourceOpensSoundsOnTwoDevices) {
    const std::vector<float> x = testing_support::exactRamp(ms(20), 1, 3);
    std::string path = sound("twice.wav", 1, x);
    SampleSourcePtr source(AdrOpenSampleSource(path.c_str()));
    ASSERT_TRUE(source);
    AudioDevicePtr first(openLoopbackDevice(kLoopbackRate));
    AudioDevicePtr second(openLoopbackDevice(kLoopbackRate));
    for (AudioDevicePtr *device : {&first, &second}) {
        OutputStreamPtr s(AdrOpenSound(device->get(), source.get(), false));
        ASSERT_TRUE(s);
        s->play();
        std::vector<float> out(2 * x.size());
        // renderLoopback is called directly here, x.size() frames into out at two floats per
        // frame.
        ASSERT_TRUE(renderLoopback(device->get(), out.data(), static_cast<int>(x.size())));
        EXPECT_EQ(channel(out, 2, 0), x) << "the whole file on each device";
    }
}

TEST_F(AdapterTest, ReleaseInEitherOrderIsSafe) {
    const std::vector<float> x = testing_support::exactRamp(ms(100), 1, 5);
    std::string path = sound("late.wav", 1, x);
    {
        // Sounds first, then the device: the usual order.
        AudioDevicePtr device = openDevice();
        OutputStreamPtr s = open(device, path);
        s->play();
        at(20);
        // Released at 20 of its 100 ms; from then on only silence is mixed, which the check up to
        // 40 shows.
        s = OutputStreamPtr(); // ends it
        at(40);
        device = AudioDevicePtr();
        clock->detach();
        EXPECT_EQ(clock->left, testing_support::placed(x, ms(40), {{0, ms(20)}}));
    }
    // The device released while its sound plays: the sound keeps it, plays
    // on, and ends when released itself.
    AudioDevicePtr device = openDevice();
    OutputStreamPtr s = open(device, path);
    s->play();
    // Only the stream holds the device now, and rendering up to 30 still hears it.
    device = AudioDevicePtr();
    at(30);
    EXPECT_TRUE(s->isPlaying());
    s = OutputStreamPtr();
    at(60);
    clock->detach(); // the last holder: the device closes here
    // Of the 100 ms, only the first 30, up to the sound's release, are heard.
    EXPECT_EQ(clock->left, testing_support::placed(x, ms(60), {{0, ms(30)}}));
}

TEST_F(AdapterTest, FilesThatCannotBePlayedGiveNoSourceAndSayWhy) {
    files.write("text.wav", "RIFF but not really a sound file\n");
    files.write("empty.wav", "");
    sound("noframes.wav", 1, {});
    std::filesystem::create_directory(files.path() / "dir.wav");
    ASSERT_EQ(mkfifo((files.path() / "fifo.wav").c_str(), 0600), 0);
    std::string locked = sound("locked.wav", 1, testing_support::exactRamp(100));
    // Mode 0 denies reading to anyone but root.
    chmod(locked.c_str(), 0);
    const bool root = geteuid() == 0; // reads any file
    struct Case {
        std::string name;
        OpenFailure why;
    } cases[] = {
        {"missing.wav", OpenFailure::NoFile},
        {"nodir/missing.wav", OpenFailure::NoFile},
        {"text.wav", OpenFailure::NotSound},
        {"empty.wav", OpenFailure::NotSound},
        {"noframes.wav", OpenFailure::NotSound},
        {"dir.wav", OpenFailure::NotSound},
        {"fifo.wav", OpenFailure::NotSound}, // refused at once, not waited on
        {"/dev/null", OpenFailure::NotSound},
        {"locked.wav", root ? OpenFailure::None : OpenFailure::Unreadable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Absolute names, here /dev/null, are used as they are; others are taken inside the test
        // directory.
        std::string path = c.name[0] == '/' ? c.name : (files.path() / c.name).string();
        SampleSourcePtr source(AdrOpenSampleSource(path.c_str()));
        EXPECT_EQ(static_cast<bool>(source), c.why == OpenFailure::None);
        EXPECT_EQ(lastOpenFailure(), c.why);
        // A null source passes its reason on through the sound's open.
        AudioDevicePtr device(openLoopbackDevice(kLoopbackRate));
        OutputStreamPtr s(AdrOpenSound(device.get(), source.get(), false));
        EXPECT_EQ(lastOpenFailure(), c.why);
    }
    std::string good = sound("good.wav", 1, testing_support::exactRamp(100));
    SampleSourcePtr source(AdrOpenSampleSource(good.c_str()));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->fileName(), good);
    EXPECT_EQ(lastOpenFailure(), OpenFailure::None);
    // A good source with no device gives the reason NoDevice, which replaces the None left by the
    // source's open.
    OutputStreamPtr none(AdrOpenSound(nullptr, source.get(), false));
    EXPECT_FALSE(none);
    EXPECT_EQ(lastOpenFailure(), OpenFailure::NoDevice);
}

TEST_F(AdapterTest, EveryOneOfThousandsOfSoundsPlays) {
    // As a key map of 2000 entries over 20 files, each file heard apart.
    std::vector<std::vector<float>> xs;
    std::vector<std::string> paths;
    // Sound i opens file i % 20, whose samples are xs[i % 20], so 2000 sounds use each file 100
    // times.
    for (int i = 0; i < 20; ++i) {
        xs.push_back(testing_support::exactRamp(ms(2), 1, i + 1));
        paths.push_back(sound("n" + std::to_string(i) + ".wav", 1, xs.back()));
    }
    AudioDevicePtr device = openDevice();
    std::vector<OutputStreamPtr> sounds;
    for (int i = 0; i < 2000; ++i) {
        SampleSourcePtr source(AdrOpenSampleSource(paths[i % paths.size()].c_str()));
        sounds.emplace_back(AdrOpenSound(device.get(), source.get(), false));
        ASSERT_TRUE(sounds.back()) << "sound " << i << ": " << static_cast<int>(lastOpenFailure());
    }
    for (int i = 0; i < 2000; ++i) {
        SCOPED_TRACE(i);
        // Frames rendered so far, so the slice checked holds only what was mixed after this play.
        std::int64_t from = clock->frames();
        sounds[i]->play();
        ASSERT_TRUE(sounds[i]->isPlaying());
        // 3 ms for a 2 ms sound: the last millisecond must be silent, so no earlier sound may
        // still be heard.
        at(platform::nowMs() + 3);
        std::vector<float> heard(clock->left.begin() + from, clock->left.end());
        ASSERT_EQ(heard, testing_support::placed(xs[i % xs.size()], ms(3), {{0}}));
    }
}

// Resident memory now and at its peak since the last reset, in bytes.
long long statusBytes(const char *key) {
    // Lines read like "VmRSS:   1234 kB": stoll skips the spaces and stops at " kB", and kB times
    // 1024 gives bytes. The result is -1 when no line starts with key.
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(std::strlen(key))) * 1024;
    return -1;
}

TEST_F(AdapterTest, ALongFileIsDecodedOnceWithoutASecondCopy) {
    // Two minutes of 48 kHz stereo: 23 MB of PCM, far above what the test
    // process otherwise moves.
    std::string path = files.path() / "long.wav";
    {
        SF_INFO info{};
        info.samplerate = kLoopbackRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_TRUE(f);
        // One second of stereo at two shorts per frame, counting from -1000 up to 999 and over
        // again; 120 such seconds are written.
        std::vector<short> second(std::size_t{2} * kLoopbackRate);
        for (std::size_t i = 0; i < second.size(); ++i)
            second[i] = static_cast<short>(i % 2000 - 1000);
        for (int s = 0; s < 120; ++s)
            sf_writef_short(f, second.data(), kLoopbackRate);
        sf_close(f);
    }
    // Two minutes of frames at 4 bytes each, for two 16-bit channels.
    const double pcm = 120.0 * kLoopbackRate * 4;
    AudioDevicePtr device(openLoopbackDevice(kLoopbackRate));
    // Freed heap memory is returned to the system first, so the open's memory shows up as new
    // resident pages rather than reused ones.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak
    const long long base = statusBytes("VmRSS:");
    OutputStreamPtr s = open(device, path);
    ASSERT_TRUE(s);
    const long long peak = statusBytes("VmHWM:");
    ASSERT_GT(base, 0);
    // A peak under 1.2 times the PCM size leaves no room for a second full copy during the decode.
    // A resident size over 0.9 times it shows that the decoded data is kept.
    EXPECT_LT(static_cast<double>(peak - base), 1.2 * pcm)
        << "peak " << (peak - base) / 1e6 << " MB for " << pcm / 1e6 << " MB of PCM";
    EXPECT_GT(static_cast<double>(statusBytes("VmRSS:") - base), 0.9 * pcm) << "all of it held";
}

TEST_F(AdapterTest, AMonoFileIsHeldAsOneChannelOnAStereoDevice) {
    // As loud as the same samples in two channels (LevelIsTheFilesTimesTheVolume)
    // at half the memory; more than two channels are held as the stereo mix.
    const std::vector<float> x = testing_support::exactRamp(ms(10), 1, 64);
    struct Case {
        const char *what;
        int channels, subtype;
        long long bytesPerFrame;
    } cases[] = {
        {"16-bit mono", 1, SF_FORMAT_PCM_16, 2},
        {"float mono", 1, SF_FORMAT_FLOAT, 2},
        {"16-bit stereo", 2, SF_FORMAT_PCM_16, 4},
        {"six channels", 6, SF_FORMAT_PCM_16, 4},
    };
    // Mono is held at 2 bytes a frame, even from a float file. Stereo and six channels are both
    // held at 4, the six mixed down to two 16-bit channels.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> samples;
        for (float v : x)
            samples.insert(samples.end(), static_cast<std::size_t>(c.channels), v);
        AudioDevicePtr device = openDevice();
        OutputStreamPtr s = open(
            device, sound("held" + std::to_string(n++) + ".wav", c.channels, samples, c.subtype));
        EXPECT_EQ(openalDeviceInfo(device.get()).decodedBytes,
                  static_cast<long long>(x.size()) * c.bytesPerFrame);
    }
}

TEST_F(AdapterTest, AFileShorterThanItsHeaderSaysPlaysWhatItHolds) {
    // A FLAC file whose STREAMINFO claims twice the samples it holds, as an
    // encoder cut short leaves it: libsndfile takes the claim as the length.
    const std::vector<float> x = testing_support::exactRamp(ms(20), 1, 64);
    std::string path = files.path() / "cut.flac";
    {
        SF_INFO info{};
        info.samplerate = kLoopbackRate;
        info.channels = 1;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_TRUE(f);
        std::vector<short> pcm;
        pcm.reserve(x.size());
        for (float v : x)
            pcm.push_back(static_cast<short>(std::lrint(v * 32768.0f)));
        ASSERT_EQ(sf_writef_short(f, pcm.data(), static_cast<sf_count_t>(pcm.size())),
                  static_cast<sf_count_t>(pcm.size()));
        sf_close(f);
    }
    {
        // The total samples: 36 bits, from the low half of byte 21 of the
        // file ("fLaC", the block header, then STREAMINFO's 13th byte).
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        unsigned char b[5];
        f.seekg(21);
        f.read(reinterpret_cast<char *>(b), 5);
        // The 36-bit count is the low 4 bits of b[0], then the four bytes after it, most
        // significant first.
        std::uint64_t total = (std::uint64_t(b[0] & 0x0f) << 32) | (std::uint64_t(b[1]) << 24) |
                              (std::uint64_t(b[2]) << 16) | (std::uint64_t(b[3]) << 8) | b[4];
        ASSERT_EQ(total, x.size());
        total *= 2;
        // Only the low 4 bits of b[0] belong to the count; its high 4 bits are kept as read.
        b[0] = static_cast<unsigned char>((b[0] & 0xf0) | ((total >> 32) & 0x0f));
        for (int i = 1; i < 5; ++i)
            b[i] = static_cast<unsigned char>(total >> (8 * (4 - i)));
        f.seekp(21);
        f.write(reinterpret_cast<char *>(b), 5);
    }
    // libsndfile must now report the doubled length, or the test would not exercise a header that
    // claims more than the data.
    SF_INFO claimed{};
    SNDFILE *check = sf_open(path.c_str(), SFM_READ, &claimed);
    ASSERT_TRUE(check);
    sf_close(check);
    ASSERT_EQ(claimed.frames, static_cast<sf_count_t>(2 * x.size())) << "the header claims more";

    AudioDevicePtr device = openDevice();
    OutputStreamPtr s = open(device, path);
    ASSERT_TRUE(s);
    s->play();
    at(30); // past its 20 ms, short of the 40 ms claimed
    // The 20 ms of samples, then silence up to 30.
    EXPECT_EQ(clock->left, testing_support::placed(x, ms(30), {{0}}));
    EXPECT_EQ(clock->right, testing_support::placed(x, ms(30), {{0}}));
    EXPECT_FALSE(s->isPlaying()) << "it ends where its samples do";
}

// --- The loopback device itself -------------------------------------------

TEST_F(AdapterTest, OnlyALoopbackDeviceRenders) {
    // A rate of 0 gives no device.
    EXPECT_FALSE(openLoopbackDevice(0));
    float out[4] = {5, 5, 5, 5};
    EXPECT_FALSE(renderLoopback(nullptr, out, 2));
    AudioDevicePtr real(AdrOpenDevice()); // OpenAL's null output here
    ASSERT_TRUE(real);
    EXPECT_FALSE(renderLoopback(real.get(), out, 2));
    EXPECT_EQ(out[0], 5.0f) << "left untouched";
    AudioDevicePtr loop(openLoopbackDevice(44100));
    ASSERT_TRUE(loop);
    // The device reports the rate it was opened at, here 44100.
    EXPECT_EQ(openalDeviceInfo(loop.get()).frequency, 44100);
    EXPECT_TRUE(renderLoopback(loop.get(), out, 2));
    EXPECT_EQ(out[0], 0.0f) << "silence";
}

// A sound named with Polish letters opens from the file of that name in the
// locale's encoding; the program keeps calling it by its own bytes.
TEST_F(AdapterTest, SoundNamedWithPolishLettersOpensAndPlays) {
    platform::setFileNameCharset("UTF-8");
    const std::vector<float> tone = testing_support::exactRamp(ms(50), 1, 5);
    sound("g\xc4\x99\xc5\x9b.wav", 1, tone);
    const std::string name = (files.path() / "gęś.wav").string();
    {
        AudioDevicePtr device = openDevice();
        OutputStreamPtr s = open(device, name);
        ASSERT_TRUE(s);
        s->play();
        at(60);
        EXPECT_EQ(clock->left, testing_support::placed(tone, ms(60), {{0}}));
    }
    platform::setFileNameCharset("");
    SampleSourcePtr source(AdrOpenSampleSource(name.c_str()));
    EXPECT_FALSE(source) << "without the locale's encoding the name is only the raw bytes";
}

// --- Device opening, each in a process of its own --------------------------

struct ProbeRun {
    std::string out, err;
};

// args follow the probe's name (sound files to hold, --play).
ProbeRun runProbe(const std::map<std::string, std::string> &env,
                  std::vector<std::string> args = {}) {
    testing_support::ChildOptions options;
    options.argv = {AUDIO_PROBE_BIN};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.env = env;
    // Waits at most 10000 ms. Status -1 marks a child that had to be killed, and the note appended
    // to err fails every test that expects err to be empty.
    testing_support::Ran r = testing_support::runChild(options, 10000);
    ProbeRun run{r.out, r.err};
    if (r.status == -1) // 10 s: hung
        run.err += "(the probe hung and was killed)";
    return run;
}

class DeviceProbeTest : public ::testing::Test {
  protected:
    // A clean environment: no user configuration unless a case writes one.
    std::map<std::string, std::string> env() {
        std::filesystem::create_directories(dir.path() / "home");
        std::filesystem::create_directories(dir.path() / "tmp");
        // XDG_CONFIG_DIRS points at a directory that env() does not create, so it exists only when
        // a case writes a file under xdg.
        return {{"HOME", dir.path() / "home"},
                {"XDG_CONFIG_DIRS", dir.path() / "xdg"},
                {"TMPDIR", dir.path() / "tmp"}};
    }
    TempDir dir;
};

TEST_F(DeviceProbeTest, NoDeviceIsNullAndTheLibrariesSayNothing) {
    struct Case {
        const char *drivers; // nullptr: OpenAL's own list (ALSA first)
        bool mustFail;
    } cases[] = {{"bogus", true}, {"alsa", false}, {nullptr, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.drivers ? c.drivers : "default drivers");
        auto e = env();
        e["ALSOFT_LOGLEVEL"] = "3"; // OpenAL's own log at its most talkative
        if (c.drivers)
            e["ALSOFT_DRIVERS"] = c.drivers;
        ProbeRun run = runProbe(e);
        EXPECT_EQ(run.err, "");
        // The probe prints its device line or "null", then ALSOFT_CONF as it is afterwards, "-"
        // when unset. A bogus driver can only give null, while alsa and the default list may or
        // may not open a device on this machine.
        if (c.mustFail)
            EXPECT_EQ(run.out, "null\n-\n");
        else
            EXPECT_TRUE(run.out.starts_with("null\n") || run.out.starts_with("device ")) << run.out;
    }
}

TEST_F(DeviceProbeTest, ShortPeriodsUnlessTheUserConfiguredThem) {
    struct Case {
        const char *what;
        std::map<std::string, std::string> files; // under the test's directory
        bool userConf;                            // ALSOFT_CONF names conf/user.conf
        int period;
    } cases[] = {
        {"no configuration", {}, false, 256},
        {"commented out", {{"home/.alsoftrc", "[general]\n# period_size = 512\n"}}, false, 256},
        {"empty value", {{"home/.alsoftrc", "[general]\nperiod_size =\n"}}, false, 256},
        {"~/.alsoftrc", {{"home/.alsoftrc", "[general]\nperiod_size = 512\n"}}, false, 512},
        {"~/.config/alsoft.conf", {{"home/.config/alsoft.conf", "periods = 4\n"}}, false, 1024},
        {"XDG_CONFIG_DIRS", {{"xdg/alsoft.conf", "[general]\nperiod_size=2048\n"}}, false, 2048},
        {"ALSOFT_CONF without periods",
         {{"conf/user.conf", "[general]\nfrequency = 44100\n"}},
         true,
         1024},
    };
    // The 256-frame period applies only when no configuration file sets period_size or periods
    // with a value and ALSOFT_CONF is unset. A user's periods setting, or ALSOFT_CONF alone, gives
    // 1024.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty directory; env() recreates home and tmp.
        std::filesystem::remove_all(dir.path());
        auto e = env();
        e["ALSOFT_DRIVERS"] = "null";
        for (const auto &[name, text] : c.files) {
            std::filesystem::create_directories((dir.path() / name).parent_path());
            dir.write(name, text);
        }
        std::string conf = dir.path() / "conf/user.conf";
        if (c.userConf)
            e["ALSOFT_CONF"] = conf;
        ProbeRun run = runProbe(e);
        EXPECT_EQ(run.err, "");
        int frequency = 0, refresh = 0;
        char left[256] = "";
        // The probe's output is "device <frequency> <refresh>" on one line, then ALSOFT_CONF
        // afterwards on the next.
        ASSERT_EQ(std::sscanf(run.out.c_str(), "device %d %d\n%255s", &frequency, &refresh, left),
                  3)
            << run.out;
        // Refresh is the frequency over the period in frames, by integer division: at 48000 Hz, a
        // 256-frame period gives 187.
        EXPECT_EQ(refresh, frequency / c.period) << "frequency " << frequency;
        // After the probe, ALSOFT_CONF holds what the case set: the user's path, or nothing.
        EXPECT_EQ(std::string(left), c.userConf ? conf : "-") << "ALSOFT_CONF afterwards";
        EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "tmp")) << "private config left";
    }
}

TEST_F(DeviceProbeTest, MonoIsOneChannelWhereTheOutputIsKnownToBeStereo) {
    // On any other output a mono file goes to both channels of its buffer:
    // a gain that makes up for centre panning on stereo would be wrong there.
    // (The null output is stereo whatever is asked: that the gain is right
    // on a real device is AudioE2E's to show.)
    struct Case {
        const char *what;
        std::map<std::string, std::string> files;
        bool userConf; // ALSOFT_CONF names conf/user.conf
        int bytesPerFrame;
    } cases[] = {
        {"no configuration: stereo asked for", {}, false, 2},
        {"the user's period only", {{"home/.alsoftrc", "period_size = 512\n"}}, false, 2},
        {"the user's stereo", {{"home/.alsoftrc", "channels = stereo\nperiods = 4\n"}}, false, 2},
        {"the user's 5.1", {{"home/.alsoftrc", "[general]\nchannels = surround51\n"}}, false, 4},
        {"in any letter case",
         {{"home/.alsoftrc", "[General]\nChannels = Surround51\n"}},
         false,
         4},
        {"another section's channels",
         {{"home/.alsoftrc", "[pulse]\nchannels = quad\n"}},
         false,
         2},
        {"HRTF", {{"home/.alsoftrc", "hrtf = true\n"}}, false, 4},
        {"ALSOFT_CONF without channels", {{"conf/user.conf", "frequency = 44100\n"}}, true, 4},
        {"ALSOFT_CONF with stereo", {{"conf/user.conf", "channels = stereo\n"}}, true, 2},
    };
    // Read across the cases: a mono file is held at 2 bytes a frame only where, at the top or in
    // [general], channels is stereo or absent and hrtf is not set, and any ALSOFT_CONF file sets
    // stereo. Everything else is held at 4.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path());
        auto e = env();
        e["ALSOFT_DRIVERS"] = "null";
        for (const auto &[name, text] : c.files) {
            std::filesystem::create_directories((dir.path() / name).parent_path());
            dir.write(name, text);
        }
        if (c.userConf)
            e["ALSOFT_CONF"] = dir.path() / "conf/user.conf";
        const std::string mono = dir.path() / "mono.wav";
        // 4800 frames of mono 16-bit. The probe holds the file and prints "held" with its byte
        // count.
        ASSERT_TRUE(writeSound(mono, 1, testing_support::exactRamp(4800)));
        ProbeRun run = runProbe(e, {mono});
        EXPECT_EQ(run.err, "");
        std::size_t at = run.out.find("held ");
        ASSERT_NE(at, std::string::npos) << run.out;
        // 5 is the length of "held ", so stoll reads the number after it.
        EXPECT_EQ(std::stoll(run.out.substr(at + 5)), 4800LL * c.bytesPerFrame) << run.out;
    }
}

} // namespace
