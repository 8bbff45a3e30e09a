// The demo: the data files in demo/ and the sound bank that the build makes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sndfile.h>

#include "audio/pitch/pitch.h"
#include "formats/songfile.h"
#include "loudness.h"
#include "support/e2e.h"
#include "support/process.h"
#include "support/screens.h"
#include "support/wav.h"

namespace {

using testing_support::Wav;

// The demo's sounds, which must be FLAC: read as the program reads them, by
// libsndfile, on the same scale as the tests' WAV reader.
std::optional<Wav> readSound(const std::string &path) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC) << path;
    Wav w;
    w.rate = info.samplerate;
    w.channels = info.channels;
    w.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_count_t got = sf_readf_float(file, w.samples.data(), info.frames);
    sf_close(file);
    if (got != info.frames)
        return std::nullopt;
    return w;
}

struct Entry {
    std::string file;
    unsigned char key;
    int level;
};

std::string source(const std::string &name) {
    return testing_support::slurp(std::filesystem::path(DEMO_SOURCE_DIR) / name);
}

std::vector<Entry> keyMap() {
    std::istringstream in(source("Keys.tdf"));
    int n = 0;
    in >> n;
    std::vector<Entry> entries(n);
    for (Entry &e : entries)
        in >> e.file >> e.key >> e.level;
    return entries;
}

std::vector<std::pair<std::string, std::string>> levels() {
    std::istringstream in(source("Levels.tdf"));
    int n = 0;
    in >> n;
    std::vector<std::pair<std::string, std::string>> out(n);
    for (auto &[name, description] : out)
        in >> name >> description;
    return out;
}

std::vector<float> built(const std::string &file) {
    auto wav = readSound(std::string(DEMO_BUILD_DIR) + "/" + file);
    EXPECT_TRUE(wav) << file;
    return wav ? wav->mono() : std::vector<float>{};
}

constexpr int kRate = 44100;

float peakOf(const std::vector<float> &samples) {
    float peak = 0;
    for (float v : samples)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// The sum of a song's pauses: the least its render lasts.
long pausesMs(const Utwor &song) {
    long pauses = 0;
    for (int p : song.pauzy)
        pauses += p;
    return pauses;
}

TEST(DemoBank, KeysLeaveTheCommandKeysFreeAndMeanOneThingPerLevel) {
    const int levelCount = static_cast<int>(levels().size());
    // The level keys run on past 9 with more than nine levels: the tenth is :.
    std::string commands = "w+-[]0123456789\x1b";
    for (int l = 0; l < levelCount; ++l)
        commands += static_cast<char>('1' + l);
    std::vector<Entry> entries = keyMap();
    ASSERT_FALSE(entries.empty());
    std::set<std::pair<unsigned char, int>> seen;
    std::vector<int> perLevel(levelCount);
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.file);
        EXPECT_EQ(commands.find(static_cast<char>(e.key)), std::string::npos) << e.key;
        EXPECT_TRUE(seen.insert({e.key, e.level}).second) << "key used twice: " << e.key;
        ASSERT_TRUE(e.level >= 0 && e.level < levelCount);
        ++perLevel[e.level];
    }
    for (int l = 0; l < levelCount; ++l)
        EXPECT_GT(perLevel[l], 0) << "level " << l << " plays nothing";
}

TEST(DemoBank, EverySoundIsAMonoFileThatNeitherClipsNorWhispers) {
    std::set<std::string> files;
    for (const Entry &e : keyMap())
        files.insert(e.file);
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        auto wav = readSound(std::string(DEMO_BUILD_DIR) + "/" + file);
        ASSERT_TRUE(wav);
        EXPECT_EQ(wav->rate, kRate);
        EXPECT_EQ(wav->channels, 1);
        EXPECT_GT(wav->lengthMs(), 150);
        EXPECT_LT(wav->lengthMs(), 4000) << "the lowest strings ring longest";
        const float peak = peakOf(wav->samples);
        EXPECT_LT(peak, 0.9f);
        // Balanced by loudness, not by peak: a mellow electric piano peaks
        // lower than a piano as loud.
        EXPECT_GT(peak, 0.1f);
        EXPECT_GT(loudness::momentaryLufs(wav->mono(), kRate), -25);
    }
}

// A piano's layout: home row white keys, the row above black ones, s is C.
const std::map<unsigned char, int> kSemitonesFromS = {
    {'a', -1}, {'s', 0},  {'e', 1},  {'d', 2},  {'r', 3},   {'f', 4},
    {'g', 5},  {'y', 6},  {'h', 7},  {'u', 8},  {'j', 9},   {'i', 10},
    {'k', 11}, {'l', 12}, {'p', 13}, {';', 14}, {'\'', 16},
};

// Every instrument level has that layout, an octave apart; the piano's keys
// that would lie past its ends (A0 to C8) are left unbound.
TEST(DemoBank, InstrumentLevelsPlayInTuneAlongTheKeyboard) {
    const struct {
        int level;
        double sHz; // the C that s plays
        std::size_t keyCount;
    } cases[] = {{0, 261.63, 17},  {1, 523.25, 17},  {2, 130.81, 17},
                 {4, 1046.50, 17}, {5, 2093.00, 14}, {6, 130.81, 17},
                 {7, 65.41, 17},   {8, 32.70, 17},   {9, 16.35, 7}};
    std::vector<Entry> entries = keyMap();
    for (const auto &c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        std::set<unsigned char> keys;
        for (const Entry &e : entries) {
            if (e.level != c.level)
                continue;
            SCOPED_TRACE(e.file);
            ASSERT_TRUE(kSemitonesFromS.count(e.key)) << e.key;
            keys.insert(e.key);
            double hz = c.sHz * std::pow(2.0, kSemitonesFromS.at(e.key) / 12.0);
            // From all its partials: a bass string's fundamental is weak.
            auto heard = pitch::measure(built(e.file), kRate, hz);
            ASSERT_TRUE(heard);
            EXPECT_NEAR(pitch::cents(heard->pitchHz, hz), 0, 10);
        }
        EXPECT_EQ(keys.size(), c.keyCount) << "level " << c.level;
    }
}

// The strongest component within 2% of hz: the partials of a stiff string
// run sharp of the harmonic series.
double partialLevel(const std::vector<float> &x, double hz) {
    double best = 0;
    for (double f = hz * 0.98; f <= hz * 1.02; f += 2)
        best = std::max(best, testing_support::toneLevel(x, kRate, 50, 350, f));
    return best;
}

TEST(DemoBank, InstrumentNotesHaveOvertonesAndDieAway) {
    // The ends and the middle of each instrument level.
    // The electric piano's tines are nearly pure: its third partial is weak.
    const struct {
        int level;
        unsigned char key;
        double third; // at least this share of the first partial
    } cases[] = {{0, 'a', 0.02},  {0, 'h', 0.02},  {0, '\'', 0.02}, {1, 'a', 0.02},  {1, 'h', 0.02},
                 {1, '\'', 0.02}, {2, 'a', 0.005}, {2, 'h', 0.005}, {2, '\'', 0.005}};
    std::vector<Entry> entries = keyMap();
    for (const auto &c : cases) {
        auto e = std::find_if(entries.begin(), entries.end(),
                              [&](const Entry &e) { return e.level == c.level && e.key == c.key; });
        ASSERT_NE(e, entries.end());
        SCOPED_TRACE(e->file);
        std::vector<float> x = built(e->file);
        double f = testing_support::dominantFrequency(x, kRate, 50, 300, 60, 2000);
        double first = partialLevel(x, f);
        EXPECT_GT(partialLevel(x, 2 * f), 0.05 * first);
        EXPECT_GT(partialLevel(x, 3 * f), c.third * first);
        EXPECT_LT(testing_support::rms(x, kRate, 1500, 1800),
                  testing_support::rms(x, kRate, 0, 300) / 3);
    }
}

TEST(DemoBank, DrumsSoundWhereTheirNamesSay) {
    const struct {
        const char *file;
        double loHz, hiHz; // where most of the energy lies
        double maxMs;
    } cases[] = {
        {"sounds/kick.flac", 35, 120, 800},         {"sounds/snare.flac", 150, 400, 600},
        {"sounds/tom_low.flac", 60, 100, 1300},     {"sounds/tom_mid.flac", 90, 115, 1300},
        {"sounds/tom_high.flac", 115, 160, 1300},   {"sounds/hihat.flac", 3500, 12000, 400},
        {"sounds/openhat.flac", 5000, 12000, 1200}, {"sounds/crash.flac", 2500, 12000, 2500},
        {"sounds/ride.flac", 2500, 12000, 2500},    {"sounds/clap.flac", 600, 2500, 900},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        auto wav = readSound(std::string(DEMO_BUILD_DIR) + "/" + c.file);
        ASSERT_TRUE(wav);
        EXPECT_LT(wav->lengthMs(), c.maxMs);
        double hz = testing_support::dominantFrequency(wav->mono(), kRate, 0, 150, 30, 12000, 5);
        EXPECT_GE(hz, c.loHz);
        EXPECT_LE(hz, c.hiHz);
    }
}

TEST(DemoBank, ConfigBindsEveryArrowToADemoSound) {
    std::string text = source("Confing.tdf");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    std::istringstream in(text);
    std::vector<std::string> fields;
    for (std::string f; in >> f;)
        fields.push_back(f);
    ASSERT_EQ(fields.size(), 7u);
    std::string rebuilt;
    for (const std::string &f : fields)
        rebuilt += f + " ";
    EXPECT_EQ(text, rebuilt) << "each field followed by one space";
    for (int slot = 3; slot < 7; ++slot)
        EXPECT_TRUE(readSound(std::string(DEMO_BUILD_DIR) + "/" + fields[slot])) << fields[slot];
}

// Characters of UTF-8 text, or -1 where it is not valid UTF-8.
long utf8Length(const std::string &text) {
    long count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t n = lead < 0x80       ? 1
                        : lead >> 5 == 6  ? 2
                        : lead >> 4 == 14 ? 3
                        : lead >> 3 == 30 ? 4
                                          : 0;
        if (n == 0 || i + n > text.size())
            return -1;
        for (std::size_t k = 1; k < n; ++k)
            if (static_cast<unsigned char>(text[i + k]) >> 6 != 2)
                return -1;
        i += n;
    }
    return count;
}

// Debian wants text in UTF-8, and the program reads it so.
TEST(DemoBank, DataFilesAreUtf8) {
    for (const char *f : {"Keys.tdf", "Levels.tdf", "Confing.tdf", "piosenka.tsf", "oda.tsf"})
        EXPECT_GE(utf8Length(source(f)), 0) << f;
    // The source is compiled to code page 852; u8 keeps this one UTF-8.
    EXPECT_NE(source("Levels.tdf").find(reinterpret_cast<const char *>(u8"oktawę_wyżej")),
              std::string::npos);
}

TEST(DemoBank, LevelDescriptionsFitOnOneLine) {
    auto ls = levels();
    ASSERT_GE(ls.size(), 3u);
    for (const auto &[name, description] : ls)
        EXPECT_LT(std::string("Opis poziomu: ").size() + utf8Length(description), 80u) << name;
}

// The build copies the data files only where they are missing.
TEST(DemoBank, RebuildKeepsTheUsersFiles) {
    testing_support::TempDir dst;
    dst.write("Confing.tdf", "3 1 15 0 0 0 0 ");
    testing_support::Ran copy =
        testing_support::runHere({CMAKE_COMMAND, std::string("-DSRC=") + DEMO_SOURCE_DIR,
                                  "-DDST=" + dst.path().string(), "-P", COPY_IF_ABSENT});
    ASSERT_EQ(copy.status, 0) << copy.err;
    EXPECT_EQ(dst.read("Confing.tdf"), "3 1 15 0 0 0 0 ");
    EXPECT_EQ(dst.read("Keys.tdf"), source("Keys.tdf"));
    EXPECT_EQ(dst.read("Levels.tdf"), source("Levels.tdf"));
    EXPECT_EQ(dst.read("piosenka.tsf"), source("piosenka.tsf"));
    EXPECT_EQ(dst.read("oda.tsf"), source("oda.tsf"));
}

// The demo's songs: melodies of the key map's own sounds.
TEST(DemoBank, SongsPlayTheKeyMapsSounds) {
    const struct {
        const char *file, *title;
    } cases[] = {{"piosenka.tsf", "Wlazł kotek na płotek"}, {"oda.tsf", "Oda do radości"}};
    std::set<std::string> mapped;
    for (const Entry &e : keyMap())
        mapped.insert(e.file);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        Utwor song;
        std::string error;
        ASSERT_EQ(CzytajUtwor(source(c.file), song, error), Wczytanie::Ok) << error;
        EXPECT_EQ(song.tytul, c.title);
        ASSERT_GE(song.dzwieki.size(), 8u);
        for (const std::string &sound : song.dzwieki)
            EXPECT_TRUE(mapped.count(sound)) << sound;
    }
}

// The piano key a sound of the bank is, from its name (sounds/cs4.flac is
// C sharp 4, 61); -1 for the other sounds.
int pianoKey(const std::string &file) {
    static const char *const names[] = {"c",  "cs", "d",  "ds", "e",  "f",
                                        "fs", "g",  "gs", "a",  "as", "b"};
    for (int key = 21; key <= 108; ++key)
        if (file ==
            "sounds/" + std::string(names[key % 12]) + std::to_string(key / 12 - 1) + ".flac")
            return key;
    return -1;
}

// The second song is for two hands: chords (notes started together, pause
// 0) under a melody, bass notes below middle C sounding with melody notes
// above it.
TEST(DemoBank, SecondSongPlaysChordsWithBothHands) {
    Utwor song;
    std::string error;
    ASSERT_EQ(CzytajUtwor(source("oda.tsf"), song, error), Wczytanie::Ok) << error;
    int chords = 0, bothHands = 0;
    for (std::size_t i = 0; i < song.dzwieki.size();) {
        std::size_t end = i;
        while (end + 1 < song.dzwieki.size() && song.pauzy[end] == 0)
            ++end;
        int low = 200, high = -1;
        for (std::size_t n = i; n <= end; ++n) {
            const int key = pianoKey(song.dzwieki[n]);
            ASSERT_GE(key, 0) << song.dzwieki[n];
            low = std::min(low, key), high = std::max(high, key);
        }
        chords += end > i;
        bothHands += low < 60 && high > 60;
        i = end + 1;
    }
    EXPECT_GE(chords, 16);
    EXPECT_GE(bothHands, 16);
    EXPECT_GT(song.pauzy.back(), 0) << "the last chord rings";
}

// Its chords, rendered at full volume, leave headroom: the bank's notes are
// balanced so that several sound together without clipping.
TEST(DemoBank, SecondSongRendersAtFullVolumeWithoutClipping) {
    Utwor song;
    std::string error;
    ASSERT_EQ(CzytajUtwor(source("oda.tsf"), song, error), Wczytanie::Ok) << error;
    testing_support::TempDir out;
    const std::string rendered = (out.path() / "oda.flac").string();
    testing_support::Ran render = testing_support::runHere(
        {RENDER_BIN, "--volume", "10", "oda.tsf", rendered}, DEMO_BUILD_DIR);
    ASSERT_EQ(render.status, 0) << render.err;
    auto wav = readSound(rendered);
    ASSERT_TRUE(wav);
    EXPECT_GE(wav->lengthMs(), pausesMs(song));
    const float peak = peakOf(wav->samples);
    EXPECT_GT(peak, 0.3f) << "the song is heard";
    EXPECT_LT(peak, 0.95f);
}

// Menu 3 plays it in the user's copy of the demo, and the render example of
// the README and the man page works there as written.
TEST(DemoBank, SongPlaysInTheProgramAndRenders) {
    testing_support::TempDir cwd, home;
    testing_support::Session s(cwd.path(), {{"HOME", home.path().string()}}, false, {"--demo"});
    ASSERT_NE(s.waitFor(testing_support::kMainMenuEnd), std::string::npos) << s.out() << s.err();
    s.type("3\n");
    ASSERT_NE(s.waitFor(testing_support::kSongPrompt), std::string::npos);
    s.type("piosenka\n");
    std::size_t prompt = s.waitFor("Naciśnij dowolny przycisk aby zagrać utwór pt. Wlazł kotek "
                                   "na płotek!\n");
    ASSERT_NE(prompt, std::string::npos) << s.out();
    s.type("k");
    std::size_t end = s.waitFor(testing_support::kSongEnd, prompt, 60000);
    ASSERT_NE(end, std::string::npos) << s.out();
    s.type("k0\n");
    EXPECT_EQ(s.finish(), 0);

    const std::filesystem::path demo = home.path() / ".local/share/brzdekomat/demo";
    Utwor song;
    std::string error;
    ASSERT_EQ(WczytajUtwor((demo / "piosenka.tsf").string(), song, error), Wczytanie::Ok);
    const std::string played = s.out().substr(prompt, end - prompt);
    std::size_t notes = 0;
    for (std::size_t at = 0; (at = played.find("Granie dźwięku nr ", at)) != std::string::npos;
         ++at)
        ++notes;
    EXPECT_EQ(notes, song.dzwieki.size()) << played;

    testing_support::Ran render =
        testing_support::runHere({RENDER_BIN, "piosenka.tsf", "piosenka.flac"}, demo.string());
    ASSERT_EQ(render.status, 0) << render.err;
    auto rendered = readSound((demo / "piosenka.flac").string());
    ASSERT_TRUE(rendered);
    EXPECT_GE(rendered->lengthMs(), pausesMs(song));
    EXPECT_GT(peakOf(rendered->samples), 0.1f) << "the notes are heard";

    // Run from the home directory, as the man page shows it: the sounds are
    // found beside the song, and the file is the same.
    testing_support::Ran fromHome = testing_support::runHere(
        {RENDER_BIN, (demo / "piosenka.tsf").string(), "x.flac"}, home.path().string());
    ASSERT_EQ(fromHome.status, 0) << fromHome.err;
    auto again = readSound((home.path() / "x.flac").string());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->samples == rendered->samples);
}

} // namespace
