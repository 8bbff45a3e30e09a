// The render tool plays a song's touch as song playback plays it on the same
// kind of device, to the sample: velocities, keys let go onto their dampers,
// the pedal that holds them up.
#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "formats/bank.h"
#include "keys/keyqueue.h"
#include "render/mixer.h"
#include "render/plan.h"
#include "shell/state.h"
#include "songs/playback.h"
#include "support/harness.h"
#include "support/loopback.h"
#include "support/wav.h"
#include "sys/clock.h"

namespace {

using testing_support::kFramesPerMs;
using testing_support::RenderClock;

class RenderAndPlayback : public testing_support::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        auto tone = [](double hz, double lengthMs) {
            testing_support::Wav w;
            w.rate = testing_support::kLoopbackRate;
            w.samples = testing_support::tone(hz, lengthMs, w.rate, 0.6f);
            return w;
        };
        ASSERT_TRUE(testing_support::writeWav("a.wav", tone(110, 900)));
        ASSERT_TRUE(testing_support::writeWav("b.wav", tone(220, 600)));
        ASSERT_TRUE(testing_support::writeWav("c.wav", tone(330, 400)));
        std::string blad;
        ASSERT_TRUE(CzytajBank("instrument P 0 120 dzwiek a.wav 45 P - dzwiek b.wav 57 P 70 "
                               "dzwiek c.wav 64 P bez",
                               BankDzwiekow, blad))
            << blad;
    }
    // The song as the render tool mixes it, stereo interleaved.
    static std::vector<float> render(const std::string &song) {
        render::Plan plan = planOf(song);
        render::Mikser mikser;
        render::Blad b;
        EXPECT_TRUE(mikser.otworz(plan, testing_support::kLoopbackRate, Glosnosc, b)) << b.powod;
        std::vector<float> out, block(std::size_t{2} * 4096);
        for (int n; (n = mikser.dalej(block.data(), 4096)) != 0;)
            out.insert(out.end(), block.begin(), block.begin() + std::ptrdiff_t{2} * n);
        return out;
    }
    static render::Plan planOf(const std::string &song) {
        Utwor u;
        std::string blad;
        EXPECT_EQ(CzytajUtwor(song, u, blad), Wczytanie::Ok) << blad;
        render::Plan plan = render::Zaplanuj(u, testing_support::kLoopbackRate);
        render::ZnajdzDzwieki(plan, "s.tsf");
        render::ZnajdzTlumiki(plan, BankDzwiekow);
        return plan;
    }
    static std::int64_t koniec(const std::string &song) { return planOf(song).koniecPauz; }
    // Keys at times of the clock that mixes the device.
    void keysOn(RenderClock &clock, std::deque<std::pair<std::int64_t, int>> k) {
        platform::setKeySource(
            [&clock, k](std::int64_t until) mutable -> std::optional<platform::TimedKey> {
                if (!k.empty() && (until < 0 || k.front().first <= until)) {
                    clock.sleepUntilMs(k.front().first);
                    const int code = k.front().second;
                    k.pop_front();
                    return platform::TimedKey{code, clock.nowMs()};
                }
                if (until >= 0) {
                    clock.sleepUntilMs(until);
                    return std::nullopt;
                }
                return platform::TimedKey{27, clock.nowMs()};
            });
    }
};

TEST_F(RenderAndPlayback, TheTouchSoundsTheSameToTheSample) {
    // a struck softly and let go under the pedal, which rises at 500 ms; b
    // let go at once onto its short damper while c rings (no damper); a
    // struck again while its damper comes down; a last note held past the end.
    const std::string song = "T 1 5 a.wav 100 b.wav 0 c.wav 250 a.wav 300 a.wav 400 "
                             "@dotyk 1 5 60 40 30 100 ? - 150 127 ? 90 2 90 1 500 0 ";
    writeFile("s.tsf", song);
    RenderClock clock(nullptr);
    testing_support::LoopbackBackend backend(clock);
    platform::setClock(&clock);
    const std::int64_t startMs = 100;
    keysOn(clock, {{startMs, 'k'}, {5000, 'k'}});
    ASSERT_EQ(Play("s.tsf"), "ALL_OK");

    const std::vector<float> rendered = render(song);
    // Up to where playback ends the song and fades what still rings.
    const std::int64_t from = startMs * kFramesPerMs, frames = koniec(song);
    ASSERT_GE(clock.frames(), from + frames);
    ASSERT_GE(static_cast<std::int64_t>(rendered.size()), 2 * frames);
    int differ = 0;
    for (std::int64_t f = 0; f < frames; ++f)
        if (clock.left[from + f] != rendered[2 * f] || clock.right[from + f] != rendered[2 * f + 1])
            ++differ;
    EXPECT_EQ(differ, 0) << "frames of " << frames;
    // And the touch was heard: without it the same notes sound otherwise.
    const std::vector<float> plain = render(song.substr(0, song.find("@dotyk")));
    int untouched = 0;
    for (std::int64_t f = 0; f < frames; ++f)
        untouched += plain[2 * f] != rendered[2 * f];
    EXPECT_GT(untouched, frames / 2);
}

} // namespace
