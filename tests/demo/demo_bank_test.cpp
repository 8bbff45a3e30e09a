// The demo's sound bank as a listener hears it: every piano key in tune, struck
// at the file's first sample, dying away into silence, unclipped, and as loud
// as its neighbours; and the generator that renders it gives the same bytes on
// every run. The measures themselves are checked first, on signals whose
// answer is known.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include <sndfile.h>

#include "audio/pitch/pitch.h"
#include "formats/bank.h"
#include "loudness.h"
#include "support/e2e.h"
#include "support/note_analysis.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::slurp;
constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr int kA0 = 21, kC8 = 108;

double noteHz(int key) {
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

std::string noteName(int key) {
    static const char *const names[] = {"c",  "cs", "d",  "ds", "e",  "f",
                                        "fs", "g",  "gs", "a",  "as", "b"};
    return names[key % 12] + std::to_string(key / 12 - 1);
}

// The key a name like c4 or cs4 stands for; -1 for none.
int keyOf(const std::string &name) {
    for (int key = 0; key < 128; ++key)
        if (noteName(key) == name)
            return key;
    return -1;
}

// A sound as the program reads it (libsndfile), with its 16-bit samples too.
struct Sound {
    int rate = 0, channels = 0;
    std::vector<float> samples;
    std::vector<short> pcm;
};

std::optional<Sound> readSound(const fs::path &path) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    Sound s{info.samplerate, info.channels, {}, {}};
    s.pcm.resize(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_short(file, s.pcm.data(), info.frames);
    sf_close(file);
    if (got != info.frames)
        return std::nullopt;
    for (short v : s.pcm)
        s.samples.push_back(v / 32768.0f);
    return s;
}

fs::path built(const std::string &name) {
    return fs::path(DEMO_BUILD_DIR) / "sounds" / (name + ".flac");
}

// --- The measures, on signals made here -----------------------------------

// A stiff string: partials k * f0 * sqrt(1 + B k^2) falling off as 1/k, the
// fundamental given its own level, decaying over a second.
std::vector<float> stiffString(double f0, double b, int partials, double fundamentalDb) {
    std::vector<float> x(std::size_t{kRate} * 2);
    for (int k = 1; k <= partials; ++k) {
        const double hz = k * f0 * std::sqrt(1 + b * k * k);
        if (hz > 0.45 * kRate)
            break;
        const double amplitude = (k == 1 ? std::pow(10.0, fundamentalDb / 20) : 1.0 / k) * 0.2;
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += static_cast<float>(amplitude * std::sin(2 * kPi * hz * i / kRate + k) *
                                       std::exp(-static_cast<double>(i) / kRate));
    }
    return x;
}

TEST(DemoBankMeasures, PitchIsPartialOneFromTheFitEvenWhereItIsWeak) {
    const struct {
        const char *what;
        double hz, b;
        int partials;
        double fundamentalDb;
    } cases[] = {
        {"A0, fundamental 40 dB down", 27.5, 0.0004, 40, -40},
        {"A0, no fundamental", 27.5, 0.0004, 40, -200},
        {"C2, stretched", 65.41, 0.0002, 40, -20},
        {"C4", 261.63, 0.0004, 20, 0},
        {"C4 seven cents sharp", 261.63 * std::pow(2.0, 7 / 1200.0), 0.0004, 20, 0},
        {"C6, very stiff", 1046.5, 0.004, 10, 0},
        {"C8, three partials", 4186.0, 0.02, 3, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The pitch a tuner reads: partial 1 of the stiff string.
        const double partialOne = c.hz * std::sqrt(1 + c.b);
        auto fit = pitch::measure(
            stiffString(c.hz, c.b, c.partials, c.fundamentalDb), kRate,
            noteHz(static_cast<int>(std::lround(69 + 12 * std::log2(c.hz / 440.0)))));
        ASSERT_TRUE(fit);
        EXPECT_NEAR(pitch::cents(fit->pitchHz, partialOne), 0, 0.5);
        EXPECT_LT(fit->octaveBelowDb, -40);
    }
}

// A note an octave off is not taken for the note: an octave below leaves a
// partial at half the pitch, an octave above leaves no odd partials.
TEST(DemoBankMeasures, AnOctaveOffShows) {
    const double c4 = 261.63;
    auto below = pitch::measure(stiffString(c4 / 2, 0.0003, 20, 0), kRate, c4);
    ASSERT_TRUE(below);
    EXPECT_GT(below->octaveBelowDb, -15);
    auto above = pitch::measure(stiffString(c4 * 2, 0.0003, 20, 0), kRate, c4);
    ASSERT_TRUE(above);
    double odd = -400;
    for (const pitch::Partial &p : above->partials)
        if (p.k % 2)
            odd = std::max(odd, p.db);
    EXPECT_LT(odd, -30);
}

std::vector<float> sine(double hz, double amplitude, double seconds) {
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2 * kPi * hz * i / kRate));
    return x;
}

// BS.1770's own reference: a full-scale sine near 1 kHz reads -3.01 LUFS.
// The high shelf lifts 4 kHz; the high-pass all but drops 20 Hz.
TEST(DemoBankMeasures, LoudnessIsBs1770sKWeighting) {
    EXPECT_NEAR(loudness::momentaryLufs(sine(997, 1.0, 0.4), kRate), -3.01, 0.05);
    EXPECT_NEAR(loudness::momentaryLufs(sine(997, 0.1, 0.4), kRate), -23.01, 0.05);
    const double k1 = loudness::momentaryLufs(sine(1000, 0.5, 0.4), kRate);
    EXPECT_NEAR(loudness::momentaryLufs(sine(4000, 0.5, 0.4), kRate) - k1, 3.5, 0.6);
    EXPECT_LT(loudness::momentaryLufs(sine(20, 0.5, 0.4), kRate) - k1, -8);
    // Only the first 400 ms count, over the whole window however short.
    EXPECT_NEAR(loudness::momentaryLufs(sine(997, 1.0, 2.0), kRate), -3.01, 0.05);
    EXPECT_NEAR(loudness::momentaryLufs(sine(997, 1.0, 0.1), kRate), -3.01 - 6.02, 0.1);
}

TEST(DemoBankMeasures, SilenceAndLevelAreReadFromThePeak) {
    std::vector<float> x(kRate, 0.0f);
    for (std::size_t i = 441; i < x.size(); ++i) // from 10 ms on
        x[i] = 0.5f * static_cast<float>(std::sin(2 * kPi * 441 * i / kRate));
    EXPECT_NEAR(testing_support::leadingSilenceMs(x, kRate, -60), 10, 0.1);
    EXPECT_NEAR(testing_support::levelBelowPeakDb(x, kRate, 100, 900), -3.01, 0.05);
    EXPECT_EQ(testing_support::levelBelowPeakDb(x, kRate, 0, 10), -200);
}

// --- The bank -------------------------------------------------------------

// Every key of the piano, A0 to C8: what a pianist hears on striking it.
TEST(DemoBank, EveryPianoKeyIsInTuneStruckAtOnceAndDiesIntoSilence) {
    double worstCents = 0;
    for (int key = kA0; key <= kC8; ++key) {
        const std::string name = noteName(key);
        SCOPED_TRACE(name);
        auto sound = readSound(built(name));
        ASSERT_TRUE(sound);
        ASSERT_EQ(sound->rate, kRate);
        ASSERT_EQ(sound->channels, 1);
        const std::vector<float> &x = sound->samples;
        const double ms = 1000.0 * x.size() / kRate;

        // In tune, and the note itself, not an octave off.
        auto fit = pitch::measure(x, kRate, noteHz(key));
        ASSERT_TRUE(fit);
        const double off = pitch::cents(fit->pitchHz, noteHz(key));
        EXPECT_LE(std::fabs(off), 10) << fit->pitchHz << " Hz";
        worstCents = std::max(worstCents, std::fabs(off));
        EXPECT_LT(fit->octaveBelowDb, -15);
        double odd = -400;
        for (const pitch::Partial &p : fit->partials)
            if (p.k % 2)
                odd = std::max(odd, p.db);
        EXPECT_GT(odd, -20) << "the odd partials are there";

        // Struck at the first sample: no more than 2 ms below the silence
        // floor, and most of its strength within 20 ms, as a hammer gives it.
        EXPECT_LE(testing_support::leadingSilenceMs(x, kRate, -60), 2);
        EXPECT_LE(testing_support::leadingSilenceMs(x, kRate, -20), 20);

        // Into silence: the last 10 ms are, and the 50 ms before the closing
        // fade were already far down, so the fade ends a note, not cuts one.
        EXPECT_LT(testing_support::levelBelowPeakDb(x, kRate, ms - 10, ms), -60);
        EXPECT_LT(testing_support::levelBelowPeakDb(x, kRate, ms - 100, ms - 50), -40);
        EXPECT_GT(ms, 900) << "a note, not a click";

        // Unclipped: no sample at either end of the 16-bit range.
        const auto [lo, hi] = std::minmax_element(sound->pcm.begin(), sound->pcm.end());
        EXPECT_GT(*lo, -32767);
        EXPECT_LT(*hi, 32767);
    }
    RecordProperty("worst_pitch_error_cents", std::to_string(worstCents));
    std::printf("worst pitch error over the 88 keys: %.2f cents\n", worstCents);
}

// Neighbouring keys of each instrument as loud as each other, by the loudness
// of the strike (tools/loudness.h).
TEST(DemoBank, NeighbouringKeysAreWithinTwoDecibels) {
    const struct {
        const char *prefix;
        int first, last;
    } instruments[] = {{"", kA0, kC8}, {"ep_", 47, 64}};
    double worst = 0;
    for (const auto &in : instruments) {
        std::optional<double> previous;
        for (int key = in.first; key <= in.last; ++key) {
            const std::string name = in.prefix + noteName(key);
            SCOPED_TRACE(name);
            auto sound = readSound(built(name));
            ASSERT_TRUE(sound);
            const double lufs = loudness::momentaryLufs(sound->samples, kRate);
            EXPECT_GT(lufs, -30) << "heard";
            if (previous) {
                EXPECT_LE(std::fabs(lufs - *previous), 2) << lufs << " after " << *previous;
                worst = std::max(worst, std::fabs(lufs - *previous));
            }
            previous = lufs;
        }
    }
    std::printf("worst loudness step between neighbouring keys: %.2f dB\n", worst);
}

// Two runs of the generator into two folders: the same files, byte for byte.
TEST(DemoBank, GeneratorWritesTheSameBytesEveryRun) {
    testing_support::TempDir first, second;
    for (const fs::path &dir : {first.path(), second.path()}) {
        testing_support::ChildOptions options;
        options.argv = {MAKE_DEMO_BANK_BIN, SOUNDFONT, (dir / "sounds").string(),
                        (dir / "Bank.tdf").string()};
        options.env = testing_support::currentEnvironment();
        testing_support::Ran ran = testing_support::runChild(options, 600000);
        ASSERT_EQ(ran.status, 0) << ran.err;
    }
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(first.path() / "sounds"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 88u + 18u + 10u);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::string a = slurp(first.path() / "sounds" / name);
        ASSERT_TRUE(fs::exists(second.path() / "sounds" / name));
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(a == slurp(second.path() / "sounds" / name)) << "the bytes differ";
        // And what the build made is what the generator makes.
        EXPECT_TRUE(a == slurp(fs::path(DEMO_BUILD_DIR) / "sounds" / name));
    }
    EXPECT_EQ(slurp(first.path() / "Bank.tdf"), slurp(second.path() / "Bank.tdf"));
    EXPECT_EQ(slurp(first.path() / "Bank.tdf"), slurp(fs::path(DEMO_BUILD_DIR) / "Bank.tdf"));
}

// The bank file names every sound of the key map with the note its name
// says: the piano damped below F6 and undamped above, the electric piano
// damped, the drums undamped; Space is the pedal.
TEST(DemoBank, BankFileSaysWhatEverySoundIs) {
    std::ifstream in(fs::path(DEMO_BUILD_DIR) / "Bank.tdf", std::ios::binary);
    const std::string tekst(std::istreambuf_iterator<char>(in), {});
    Bank bank;
    std::string blad;
    ASSERT_TRUE(CzytajBank(tekst, bank, blad)) << blad;
    EXPECT_EQ(bank.pedal, ' ');
    std::ifstream keys(fs::path(DEMO_SOURCE_DIR) / "Keys.tdf");
    int n = 0;
    keys >> n;
    std::string plik, klawisz, poziom;
    while (keys >> plik >> klawisz >> poziom) {
        SCOPED_TRACE(plik);
        const DzwiekBanku *d = bank.dzwiek(plik);
        ASSERT_NE(d, nullptr);
        const std::string nazwa = fs::path(plik).stem().string();
        const std::string instrument = bank.instrumenty[d->instrument].nazwa;
        if (instrument == "Perkusja") {
            EXPECT_EQ(d->tlumik, kBezTlumika);
            EXPECT_EQ(bank.instrumenty[d->instrument].program, kPerkusja);
            continue;
        }
        const bool ep = nazwa.rfind("ep_", 0) == 0;
        EXPECT_EQ(instrument, ep ? "Pianino_elektryczne" : "Fortepian");
        EXPECT_EQ(d->nuta, keyOf(ep ? nazwa.substr(3) : nazwa));
        if (ep)
            EXPECT_GT(d->tlumik, 0);
        else if (d->nuta >= 89)
            EXPECT_EQ(d->tlumik, kBezTlumika);
        else
            EXPECT_TRUE(d->tlumik >= 100 && d->tlumik <= 500) << d->tlumik;
    }
    // Longer in the bass.
    EXPECT_GT(bank.nuta(0, 21)->tlumik, bank.nuta(0, 88)->tlumik);
}

} // namespace
