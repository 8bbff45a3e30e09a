// Fades heard through OpenAL Soft's loopback device, to the frame: the
// damper's curve, the pedal that holds it off, and stops that round the wave
// off instead of cutting it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_openal.h"
#include "audio/envelope.h"
#include "audio/touch.h"
#include "support/e2e.h"
#include "support/loopback.h"
#include "support/wav.h"

using namespace audiere;
using testing_support::kFramesPerMs;
using testing_support::kLoopbackRate;

namespace {

constexpr std::int64_t ms(std::int64_t m) {
    return m * kFramesPerMs;
}

// The left channel of a loopback device, mixed in blocks the test chooses.
class Loopback {
  public:
    Loopback() : device_(openLoopbackDevice(kLoopbackRate)) {}
    OutputStreamPtr open(const std::string &path) {
        SampleSourcePtr source(AdrOpenSampleSource(path.c_str()));
        OutputStreamPtr s(AdrOpenSound(device_.get(), source.get(), false));
        EXPECT_TRUE(s) << path;
        if (s)
            s->setRepeat(false);
        return s;
    }
    // Mixes up to frame `to`, in blocks of at most `block` frames.
    void to(std::int64_t to, int block = 4096) {
        while (static_cast<std::int64_t>(left.size()) < to) {
            const int n = static_cast<int>(
                std::min<std::int64_t>(block, to - static_cast<std::int64_t>(left.size())));
            std::vector<float> out(2 * static_cast<std::size_t>(n));
            ASSERT_TRUE(renderLoopback(device_.get(), out.data(), n));
            for (int i = 0; i < n; ++i)
                left.push_back(out[2 * static_cast<std::size_t>(i)]);
        }
    }
    std::vector<float> left;

  private:
    AudioDevicePtr device_;
};

class Fades : public ::testing::Test {
  protected:
    std::string sound(const std::string &name, const std::vector<float> &samples) {
        std::string path = (dir.path() / name).string();
        testing_support::Wav w;
        w.rate = kLoopbackRate;
        w.samples = samples;
        EXPECT_TRUE(testing_support::writeWav(path, w));
        return path;
    }
    testing_support::TempDir dir;
};

// A fade follows its curve at every millisecond's point, where the mixer
// takes the gain, and runs straight between them, however the frames are
// asked for; then the sound has stopped.
TEST_F(Fades, AFadeFollowsItsCurveToTheFrame) {
    const std::string flat = sound("flat.wav", std::vector<float>(ms(1000), 0.5f));
    struct Case {
        Fade fade;
        int ms;
        int block; // frames mixed at a time
    } cases[] = {{Fade::Damper, 100, 48},
                 {Fade::Damper, 7, 4096},
                 {Fade::Quick, 5, 48},
                 {Fade::Quick, 5, 37},
                 {Fade::Damper, 300, 1000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.ms) + " ms, blocks of " + std::to_string(c.block));
        Loopback l;
        OutputStreamPtr s = l.open(flat);
        s->play();
        l.to(ms(10));
        const float level = l.left.back();
        ASSERT_GT(level, 0.1f);
        s->fadeOut(c.ms, c.fade);
        l.to(ms(10 + c.ms + 20), c.block);
        const std::int64_t start = ms(10), length = fadeFrames(c.ms, kLoopbackRate);
        for (std::int64_t t = 0; t <= length; t += kFramesPerMs)
            EXPECT_NEAR(l.left[start + t], level * fadeGain(c.fade, t, length), 1e-6) << t;
        // Straight between the points where the blocks do not split them.
        for (std::int64_t t = 0; c.block % kFramesPerMs == 0 && t < length; ++t) {
            const std::int64_t a = t / kFramesPerMs * kFramesPerMs, b = a + kFramesPerMs;
            const double ga = fadeGain(c.fade, a, length), gb = fadeGain(c.fade, b, length);
            EXPECT_NEAR(l.left[start + t], level * (ga + (gb - ga) * double(t - a) / kFramesPerMs),
                        1e-6)
                << t;
        }
        for (std::int64_t f = start + length; f < static_cast<std::int64_t>(l.left.size()); ++f)
            ASSERT_EQ(l.left[f], 0.0f) << f;
        EXPECT_FALSE(s->isPlaying());
        // The next note plays at the full gain again.
        s->play();
        l.to(ms(10 + c.ms + 30));
        EXPECT_FLOAT_EQ(l.left.back(), level);
    }
}

// A loud low note: 27.5 Hz with the partials of a struck string, 3 s.
std::vector<float> lowNote() {
    std::vector<float> x(ms(3000));
    for (std::size_t i = 0; i < x.size(); ++i) {
        double t = double(i) / kLoopbackRate, v = 0;
        for (int k = 1; k <= 24; ++k)
            v += std::sin(2 * M_PI * 27.5 * k * t) / k;
        x[i] = static_cast<float>(0.4 * v * std::exp(-t));
    }
    return x;
}

double levelDb(const std::vector<float> &x, std::int64_t from, std::int64_t to) {
    double sum = 0;
    for (std::int64_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return 10 * std::log10(sum / double(to - from) + 1e-30);
}

// The damper as a table of what the hands do, on a note that would ring
// 3 s: let go, it is silent by its damping time; the pedal holds it until it
// rises; a sound without a damper rings on as if never let go.
TEST_F(Fades, TheDamperAndThePedal) {
    const std::string note = sound("low.wav", lowNote());
    struct Step {
        int atMs;
        enum { Release, PedalDown, PedalUp } what;
    };
    struct Case {
        const char *what;
        int damperMs; // 0: none
        std::vector<Step> steps;
        int dampedAtMs; // where its damper comes down; -1: never
    } cases[] = {
        {"let go", 300, {{500, Step::Release}}, 500},
        {"a bass damper", 500, {{400, Step::Release}}, 400},
        {"no damper", 0, {{500, Step::Release}}, -1},
        {"the pedal down first",
         300,
         {{100, Step::PedalDown}, {500, Step::Release}, {1200, Step::PedalUp}},
         1200},
        {"the pedal never rises", 300, {{100, Step::PedalDown}, {500, Step::Release}}, -1},
        {"the pedal rises before the key is let go",
         300,
         {{100, Step::PedalDown}, {300, Step::PedalUp}, {700, Step::Release}},
         700},
    };
    Loopback free;
    OutputStreamPtr ringing = free.open(note);
    ringing->play();
    free.to(ms(2500));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Loopback l;
        OutputStreamPtr s = l.open(note);
        Tlumiki tlumiki;
        s->play();
        const int nuta = tlumiki.zagrana(s.get(), c.damperMs);
        for (const Step &st : c.steps) {
            l.to(ms(st.atMs), 100);
            if (st.what == Step::Release)
                tlumiki.puszczona(s.get(), nuta);
            else
                tlumiki.pedal(st.what == Step::PedalDown);
        }
        l.to(ms(2500), 100);
        const std::int64_t until = c.dampedAtMs < 0 ? ms(2500) : ms(c.dampedAtMs);
        // Up to the damper, as if never let go, to the sample.
        for (std::int64_t f = 0; f < until; ++f)
            ASSERT_EQ(l.left[f], free.left[f]) << f;
        if (c.dampedAtMs < 0)
            continue;
        const std::int64_t d = ms(c.dampedAtMs), t = ms(c.damperMs);
        // Halfway the level has fallen some 40 dB, as the curve says...
        const double half = levelDb(l.left, d + t / 2, d + t / 2 + ms(10)) -
                            levelDb(free.left, d + t / 2, d + t / 2 + ms(10));
        EXPECT_NEAR(half, 20 * std::log10(fadeGain(Fade::Damper, t / 2, t)), 1.5);
        // ...and 50 ms after the damping time it is at least 60 dB under the
        // note left to ring (it is silent).
        EXPECT_LE(levelDb(l.left, d + t + ms(50), d + t + ms(60)) -
                      levelDb(free.left, d + t + ms(50), d + t + ms(60)),
                  -60);
    }
}

// The largest step from one sample to the next where the sound stops, and
// the largest the note makes by itself in the 50 ms before.
struct Steps {
    float atStop = 0, natural = 0;
};
Steps steps(const std::vector<float> &x, std::int64_t from, std::int64_t to) {
    Steps s;
    for (std::int64_t f = from - ms(50) + 1; f < from; ++f)
        s.natural = std::max(s.natural, std::fabs(x[f] - x[f - 1]));
    for (std::int64_t f = from; f <= to; ++f)
        s.atStop = std::max(s.atStop, std::fabs(x[f] - x[f - 1]));
    return s;
}

// Every stop the program makes, on the demo's loudest low note (A0): the
// step where it stops is no larger than the note's own steps, where a cut
// (as the program stopped before) makes a click. Each is stopped where the
// wave is furthest from zero.
TEST_F(Fades, StopsRoundTheWaveOff) {
    const std::string a0 = std::string(DEMO_BUILD_DIR) + "/sounds/a0.flac";
    Loopback probe;
    OutputStreamPtr p = probe.open(a0);
    p->play();
    probe.to(ms(700));
    std::int64_t peak = ms(600);
    for (std::int64_t f = ms(600); f < ms(650); ++f)
        if (std::fabs(probe.left[f]) > std::fabs(probe.left[peak]))
            peak = f;
    struct Case {
        const char *what;
        bool before; // as the program stopped before it faded
        void (*stop)(OutputStream &);
        std::int64_t at; // where the call is made, from the peak
    } cases[] = {
        {"w, Esc, the end of a song: a cut", true, [](OutputStream &s) { s.stop(); }, 0},
        {"w, Esc, the end of a song: a quick fade", false,
         [](OutputStream &s) { s.fadeOut(kQuickFadeMs, Fade::Quick); }, 0},
        {"a restart: a cut to the beginning", true, [](OutputStream &s) { s.reset(); }, 0},
        {"a restart: the fade before it", false,
         [](OutputStream &s) { s.restart(1, kQuickFadeMs); }, -ms(kQuickFadeMs)},
    };
    const float bound = 0.01f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Loopback l;
        OutputStreamPtr s = l.open(a0);
        s->play();
        l.to(peak + c.at);
        c.stop(*s.get());
        l.to(peak + ms(100));
        // From the call to where the note is silent, or (a restart) where the
        // new note has taken its first sample: the note's own attack after
        // that is no stop.
        const std::int64_t end = c.at < 0 ? peak + 1 : peak + ms(kQuickFadeMs + 1);
        const Steps st = steps(l.left, peak + c.at, end);
        if (c.at < 0) {
            EXPECT_NE(l.left[peak + 1], 0.0f) << "the new note starts at the wait's end";
        }
        std::printf("%-45s largest step at the stop %.4f, the note's own %.4f\n", c.what, st.atStop,
                    st.natural);
        if (c.before)
            EXPECT_GT(st.atStop, st.natural + 5 * bound) << "a cut this measure cannot see";
        else
            EXPECT_LE(st.atStop, st.natural + bound);
    }
}

// The output's thread (PipeWire's) mixes fades with the device's context
// as its own, and lets it go when it ends: else OpenAL Soft says on
// standard error, the program's screen, that the context leaks, each time
// a mode that faded a sound ends.
TEST_F(Fades, AThreadThatMixedAFadeEndsWithoutAWordOnStandardError) {
    const std::string flat = sound("flat.wav", std::vector<float>(ms(1000), 0.5f));
    Loopback l;
    OutputStreamPtr s = l.open(flat);
    s->play();
    s->fadeOut(100, Fade::Damper);
    const std::string said = (dir.path() / "stderr").string();
    const int saved = dup(2), file = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    std::thread([&] { l.to(ms(50)); }).join();
    dup2(saved, 2);
    close(saved);
    close(file);
    EXPECT_GT(l.left.back(), 0.0f) << "the fade was under way";
    EXPECT_EQ(dir.read("stderr"), "");
}

} // namespace
