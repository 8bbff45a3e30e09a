// The pitch of a sound nothing is known of: every key of the demo's piano and
// electric piano found within 10 cents of the note it is, and the demo's
// drums, noise, chords, a glide and silence named as having none.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include <sndfile.h>

#include "audio/pitch/pitch.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

double noteHz(int key) {
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// As docs/demo-bank.md names the files: c4, cs4 (C sharp 4), ... middle C c4.
std::string noteName(int key) {
    static const char *const names[] = {"c",  "cs", "d",  "ds", "e",  "f",
                                        "fs", "g",  "gs", "a",  "as", "b"};
    return names[key % 12] + std::to_string(key / 12 - 1);
}

std::vector<float> demoSound(const std::string &name, int &rate) {
    const std::filesystem::path path =
        std::filesystem::path(DEMO_BUILD_DIR) / "sounds" / (name + ".flac");
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> x(static_cast<std::size_t>(info.frames));
    const bool whole =
        info.channels == 1 && sf_readf_float(file, x.data(), info.frames) == info.frames;
    sf_close(file);
    rate = info.samplerate;
    return whole ? x : std::vector<float>{};
}

const char *kindName(pitch::Kind kind) {
    switch (kind) {
    case pitch::Kind::Note:
        return "note";
    case pitch::Kind::Silence:
        return "silence";
    case pitch::Kind::Noise:
        return "noise";
    case pitch::Kind::Glide:
        return "glide";
    case pitch::Kind::NoFundamental:
        return "no fundamental";
    case pitch::Kind::Inharmonic:
        return "inharmonic";
    case pitch::Kind::Chord:
        return "chord";
    }
    return "?";
}

std::string measures(const pitch::Finding &f) {
    if (!f.fit.pitchHz)
        return kindName(f.kind);
    char text[160];
    std::snprintf(text, sizeof text,
                  "%s, %.2f Hz, stands %.1f dB, glide %.1f cents, share %.2f%s%s", kindName(f.kind),
                  f.fit.pitchHz, f.standsDb, f.glideCents, f.seriesShare,
                  f.fundamental ? "" : ", no fundamental", f.secondNote ? ", second note" : "");
    return text;
}

// Every key, told nothing: the note it is, within 10 cents.
TEST(PitchFind, EveryDemoPianoAndElectricPianoKeyIsFoundUntold) {
    const struct {
        const char *prefix;
        int first, last;
    } instruments[] = {{"", 21, 108}, {"ep_", 47, 64}}; // A0-C8, B2-E4
    double worst = 0;
    for (const auto &in : instruments)
        for (int key = in.first; key <= in.last; ++key) {
            const std::string name = in.prefix + noteName(key);
            SCOPED_TRACE(name);
            int rate = 0;
            const std::vector<float> x = demoSound(name, rate);
            ASSERT_FALSE(x.empty());
            const pitch::Finding f = pitch::find(x, rate);
            ASSERT_EQ(f.kind, pitch::Kind::Note) << measures(f);
            const double off = pitch::cents(f.fit.pitchHz, noteHz(key));
            EXPECT_LE(std::fabs(off), 10) << measures(f);
            EXPECT_EQ(std::lround(pitch::noteOf(f.fit.pitchHz)), key);
            worst = std::max(worst, std::fabs(off));
        }
    std::printf("worst pitch error over 106 keys found untold: %.2f cents\n", worst);
}

TEST(PitchFind, TheDemoDrumsHaveNoPitch) {
    for (const char *drum : {"kick", "snare", "hihat", "openhat", "clap", "tom_low", "tom_mid",
                             "tom_high", "crash", "ride"}) {
        SCOPED_TRACE(drum);
        int rate = 0;
        const std::vector<float> x = demoSound(drum, rate);
        ASSERT_FALSE(x.empty());
        const pitch::Finding f = pitch::find(x, rate);
        EXPECT_NE(f.kind, pitch::Kind::Note) << measures(f);
        std::printf("%-9s %s\n", drum, measures(f).c_str());
    }
}

// Partials k * hz of level 1/k, decaying over a second, from a time on.
void addNote(std::vector<float> &x, double hz, int partials, double fromS = 0) {
    for (int k = 1; k <= partials && k * hz < 0.45 * kRate; ++k)
        for (std::size_t i = static_cast<std::size_t>(fromS * kRate); i < x.size(); ++i)
            x[i] += static_cast<float>(0.1 / k * std::sin(2 * kPi * k * hz * i / kRate + k) *
                                       std::exp(-static_cast<double>(i) / kRate));
}

std::vector<float> chord(std::initializer_list<int> keys) {
    std::vector<float> x(static_cast<std::size_t>(2 * kRate));
    for (int key : keys)
        addNote(x, noteHz(key), 10);
    return x;
}

// Uniform noise from a fixed seed: the same samples on every machine.
std::vector<float> noise(double seconds) {
    std::mt19937 gen(7);
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
    for (float &v : x)
        v = static_cast<float>(0.3 * (gen() / 4294967296.0 - 0.5));
    return x;
}

// Five harmonics falling to hz from a whole tone above, the fall halving
// every 0.3 s, as a tom's head settles after the stroke.
std::vector<float> settling(double hz, double seconds) {
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
    double phase = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += 2 * kPi * hz * std::pow(2.0, 2.0 / 12 * std::pow(0.5, t / 0.3)) / kRate;
        for (int k = 1; k <= 5; ++k)
            x[i] += static_cast<float>(0.1 / k * std::sin(k * phase) * std::exp(-t / 0.8));
    }
    return x;
}

TEST(PitchFind, NoiseChordsGlidesAndSilenceHaveNoPitch) {
    const struct {
        const char *what;
        std::vector<float> x;
        pitch::Kind kind;
    } cases[] = {
        {"white noise, 1 s", noise(1), pitch::Kind::Noise},
        {"white noise, 3 s", noise(3), pitch::Kind::Noise},
        {"C major, C4 E4 G4", chord({60, 64, 67}), pitch::Kind::Chord},
        {"A minor, A3 C4 E4", chord({57, 60, 64}), pitch::Kind::Chord},
        {"C major over its bass, C3 E3 G3 C4", chord({48, 52, 55, 60}), pitch::Kind::Chord},
        {"a tone settling a whole tone down", settling(200, 2), pitch::Kind::Glide},
        {"silence", std::vector<float>(kRate, 0.0f), pitch::Kind::Silence},
        {"no samples at all", {}, pitch::Kind::Silence},
        {"70 ms, too short to tell", std::vector<float>(kRate * 7 / 100, 0.1f),
         pitch::Kind::Silence},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const pitch::Finding f = pitch::find(c.x, kRate);
        EXPECT_EQ(f.kind, c.kind) << measures(f);
        std::printf("%-36s %s\n", c.what, measures(f).c_str());
    }
}

// What is a note is one however it is made: a sine, a note whose
// fundamental is missing, a note of many partials, a note starting late.
TEST(PitchFind, NotesOfOtherMakesAreFound) {
    std::vector<float> sine(kRate), missing(static_cast<std::size_t>(2 * kRate)),
        late(static_cast<std::size_t>(2 * kRate)), bright(kRate);
    addNote(sine, 440, 1);
    for (int k = 2; k <= 12; ++k) // D3 without partial 1
        for (std::size_t i = 0; i < missing.size(); ++i)
            missing[i] +=
                static_cast<float>(0.1 / k * std::sin(2 * kPi * k * noteHz(50) * i / kRate));
    addNote(late, noteHz(45), 20, 0.5);
    addNote(bright, noteHz(84), 40);
    const struct {
        const char *what;
        const std::vector<float> &x;
        int key;
    } cases[] = {{"a sine, A4", sine, 69},
                 {"D3 without its fundamental", missing, 50},
                 {"A2 struck half a second in", late, 45},
                 {"C6, every partial to the top", bright, 84}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const pitch::Finding f = pitch::find(c.x, kRate);
        ASSERT_EQ(f.kind, pitch::Kind::Note) << measures(f);
        EXPECT_NEAR(pitch::cents(f.fit.pitchHz, noteHz(c.key)), 0, 1);
    }
}

} // namespace
