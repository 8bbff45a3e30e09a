// The real program, real OpenAL Soft writing its mixed output to a WAV file,
// keys typed on a pseudo-terminal at known times. Real time: every time is
// taken relative to the first onset heard, since sample 0 of the capture is
// written inside alcCreateContext, tens of milliseconds before the device
// open returns.
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/harness.h"
#include "support/screens.h"
#include "support/wav.h"

using testing_support::kConfingLoud;
using testing_support::kMainMenuEnd;
using testing_support::kOneLevel;
using testing_support::kOneLevelShown;
using testing_support::Session;
using testing_support::TempDir;

namespace {

using testing_support::Studio;

constexpr int kRate = testing_support::kWaveRate;
// Where a sound lands against its call (kWaveLandingMs), how late the
// program wakes for it (kWakeMs), and 2 ms for the key to travel through the
// terminal.
constexpr double kSlackMs = testing_support::kWaveLandingMs + testing_support::kWakeMs + 2;

std::vector<float> chirpSound(double lo, double hi, double ms) {
    return testing_support::chirp(lo, hi, ms, kRate, 0.4f);
}

} // namespace

TEST(AudioE2E, PianoKeysSoundWhenPressed) {
    Studio d;
    const std::vector<float> a = chirpSound(300, 1200, 200), b = chirpSound(1500, 3000, 200);
    d.sound("a.wav", a);
    d.sound("b.wav", b);
    d.sound("c.wav", testing_support::tone(440, 2000, kRate, 0.4f));
    d.write("Keys.tdf", "3 a.wav a 0 b.wav s 0 c.wav d 0");
    d.write("Levels.tdf", kOneLevel);
    d.write("Confing.tdf", kConfingLoud);
    Session s(d.path(), d.env());
    ASSERT_NE(s.waitFor(kMainMenuEnd), std::string::npos) << s.out();
    s.type("1\n");
    ASSERT_NE(s.waitFor(kOneLevelShown), std::string::npos) << s.out();
    // a, then b, then a twice: the second press finds it playing and restarts
    // it after 50 ms (150 ms apart: two presses, not a held key); then a long
    // tone that w silences.
    std::vector<double> sent = s.typeAt(
        {{0, "a"}, {300, "s"}, {600, "a"}, {750, "a"}, {1100, "d"}, {1400, "w"}, {1700, "\x1b"}});
    ASSERT_NE(s.waitFor(kMainMenuEnd, s.out().find(kOneLevelShown)), std::string::npos);
    s.type("0\n");
    ASSERT_EQ(s.finish(), 0);

    std::vector<float> out = d.captured();
    ASSERT_GT(out.size(), static_cast<std::size_t>(kRate)) << "nothing was captured";
    // The head of a finds each start even when a restart cuts the sound short.
    const std::vector<float> head(a.begin(), a.begin() + kRate / 25);
    std::vector<double> as = testing_support::occurrences(out, head, kRate, 0.8);
    std::vector<double> bs = testing_support::occurrences(out, b, kRate, 0.8);
    ASSERT_EQ(as.size(), 3u);
    ASSERT_EQ(bs.size(), 1u);
    // The capture starts when the device opens; times are compared from the first a.
    auto expectAt = [&](double heard, double expected, const char *what) {
        EXPECT_NEAR(heard - as[0], expected, kSlackMs) << what;
    };
    expectAt(bs[0], sent[1] - sent[0], "b");
    expectAt(as[1], sent[2] - sent[0], "a again");
    expectAt(as[2], sent[3] - sent[0] + 50, "a restarted after 50 ms");
    double d0 = as[0] + sent[4] - sent[0], w0 = as[0] + sent[5] - sent[0];
    EXPECT_GT(testing_support::rms(out, kRate, d0 + kSlackMs, w0), 0.1) << "d sounds";
    EXPECT_LT(testing_support::rms(out, kRate, w0 + kSlackMs, w0 + 250), 0.001) << "w silences it";
}

TEST(AudioE2E, RecordedMelodyPlaysBackWithItsTiming) {
    Studio d;
    const std::vector<float> a = chirpSound(300, 1200, 60), b = chirpSound(1500, 3000, 60);
    d.sound("a.wav", a);
    d.sound("b.wav", b);
    d.write("Keys.tdf", testing_support::kTwoKeys);
    d.write("Levels.tdf", kOneLevel);
    d.write("Confing.tdf", kConfingLoud);
    Session s(d.path(), d.env());
    ASSERT_NE(s.waitFor(kMainMenuEnd), std::string::npos);
    s.type("4\n");
    ASSERT_NE(s.waitFor("lub ESC aby wyjść z kreatora\n"), std::string::npos) << s.out();
    s.type("k");
    ASSERT_NE(s.waitFor("aby zacząć nagrywać...\n"), std::string::npos) << s.out();
    s.type("k");
    ASSERT_NE(s.waitFor(kOneLevelShown), std::string::npos);
    const std::vector<double> gaps = {150, 120, 300, 180, 90, 250, 400, 130, 200, 160};
    std::vector<std::pair<double, std::string>> keys;
    double at = 0;
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        keys.push_back({at, i % 3 == 2 ? "s" : "a"});
        at += gaps[i];
    }
    keys.push_back({at, "\x1b"});
    s.typeAt(keys);
    ASSERT_NE(s.waitFor(testing_support::kSaveNamePrompt), std::string::npos) << s.out();
    // Two words on the line: the second answers the title question.
    s.type("melodia Test\n2026\n");
    ASSERT_NE(s.waitFor(testing_support::kSaved), std::string::npos) << s.out();
    s.type("k");
    std::size_t menu = s.waitFor(kMainMenuEnd, s.out().find(testing_support::kSaved));
    ASSERT_NE(menu, std::string::npos);
    s.type("3\n");
    ASSERT_NE(s.waitFor(testing_support::kSongPrompt, menu), std::string::npos);
    s.type("melodia\n");
    ASSERT_NE(s.waitFor("aby zagrać utwór pt. Test!\n", menu), std::string::npos) << s.out();
    s.type("k");
    ASSERT_NE(s.waitFor(testing_support::kSongEnd, menu, 10000), std::string::npos) << s.out();
    s.type("k");
    ASSERT_NE(s.waitFor(kMainMenuEnd, s.out().find(testing_support::kSongEnd)), std::string::npos);
    s.type("0\n");
    ASSERT_EQ(s.finish(), 0);

    std::vector<float> out = d.captured();
    std::vector<double> starts;
    for (double t : testing_support::occurrences(out, a, kRate, 0.8))
        starts.push_back(t);
    for (double t : testing_support::occurrences(out, b, kRate, 0.8))
        starts.push_back(t);
    std::sort(starts.begin(), starts.end());
    ASSERT_EQ(starts.size(), gaps.size()) << "every note is heard once";
    // The song holds the times between the key presses as the program saw
    // them arrive (how it measures them is tested on the fake clock); the
    // playback is compared with what it holds.
    std::istringstream song(d.read("melodia.tsf"));
    std::string title, year, name;
    int count = 0;
    song >> title >> year >> count;
    ASSERT_EQ(count, static_cast<int>(gaps.size()));
    std::vector<double> recorded = {0};
    for (int i = 0, pause = 0; i < count && song >> name >> pause; ++i)
        recorded.push_back(recorded.back() + pause);
    ASSERT_EQ(recorded.size(), gaps.size() + 1);
    // Each onset sits where the song puts it, measured from the first note,
    // so no error can grow along the song.
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i] - starts[0], recorded[i], kSlackMs) << "note " << i;
}

TEST(AudioE2E, AMonoSoundIsAsLoudAsItsStereoTwinOnAStereoOutput) {
    // The gain that makes up for centre panning is measured on a loopback
    // device; a real device must pan the same, or mono would be off here.
    TempDir dir;
    // The silence after the tone is the gap between the two in what the
    // mixer writes, however late a busy machine lets it run: the probe
    // starts the second sound once the first has been mixed to its end.
    std::vector<float> x = testing_support::tone(440, 100, kRate, 0.4f);
    x.resize(x.size() + kRate * 150 / 1000, 0.0f);
    testing_support::Wav mono, stereo;
    mono.rate = stereo.rate = kRate;
    mono.samples = x;
    stereo.channels = 2;
    for (float v : x)
        stereo.samples.insert(stereo.samples.end(), {v, v});
    const std::string monoPath = dir.path() / "mono.wav", stereoPath = dir.path() / "stereo.wav";
    ASSERT_TRUE(testing_support::writeWav(monoPath, mono));
    ASSERT_TRUE(testing_support::writeWav(stereoPath, stereo));
    const std::string out = dir.path() / "out.wav";
    dir.write("alsoft.conf", testing_support::waveOutputConfig(out, "stereo"));
    Session s(dir.path(),
              {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", (dir.path() / "alsoft.conf").string()}},
              false, {"--play", monoPath, stereoPath}, AUDIO_PROBE_BIN);
    ASSERT_EQ(s.finish(10000), 0) << s.err();
    const long long frames = static_cast<long long>(x.size());
    EXPECT_NE(s.out().find("held " + std::to_string(2 * frames) + "\nheld " +
                           std::to_string(6 * frames) + "\n"),
              std::string::npos)
        << "mono held as one channel: " << s.out();

    std::optional<testing_support::Wav> w = testing_support::readWav(out);
    ASSERT_TRUE(w && w->channels == 2) << out;
    std::vector<float> left, right;
    for (std::size_t i = 0; i + 1 < w->samples.size(); i += 2) {
        left.push_back(w->samples[i]);
        right.push_back(w->samples[i + 1]);
    }
    std::vector<double> at = testing_support::onsets(left, kRate, 0.05f);
    ASSERT_EQ(at.size(), 2u) << ::testing::PrintToString(at);
    for (const std::vector<float> *side : {&left, &right}) {
        double m = testing_support::toneLevel(*side, kRate, at[0] + 10, at[0] + 90, 440);
        double st = testing_support::toneLevel(*side, kRate, at[1] + 10, at[1] + 90, 440);
        EXPECT_NEAR(m, 0.4, 0.01) << "mono, at its file's level";
        EXPECT_NEAR(m / st, 1.0, 1e-3) << "mono against stereo";
    }
}
