// Entering a mode with a long key map over few files: each file is opened
// once, each entry still has a sound of its own and is told about when its
// file cannot play; the loaders' lines go out a screenful at a time.
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_openal.h"
#include "audio/sound_use.h"
#include "piano/keymap.h"
#include "piano/piano.h"
#include "shell/screen.h"
#include "shell/state.h"
#include "support/e2e.h"
#include "support/fake_audio.h"
#include "support/harness.h"
#include "support/loopback.h"
#include "support/screens.h"
#include "support/wav.h"

using audiere::OpenFailure;
using testing_support::AudioCall;
using testing_support::FakeAudio;
using testing_support::Key;
using testing_support::KeyMapEntry;
using testing_support::ScreenTest;

namespace {

// What a missing sound file is said to be.
const char kNoFile[] =
    "nie ma takiego pliku (nazwę bez ukośnika na początku liczy się od katalogu, "
    "w którym uruchomiono program)";

// Counts the calls per file name. operator[] starts each count at zero, and the map keeps file
// names in sorted order.
std::map<std::string, int> perFile(const std::vector<AudioCall> &calls) {
    std::map<std::string, int> n;
    for (const AudioCall &c : calls)
        ++n[c.file];
    return n;
}

// Keeps what is written, and the lines that each flush sends on.
class Flushes : public std::stringbuf {
  public:
    // One count per flush: the number of newlines the flush sent on.
    std::vector<int> lines;

  protected:
    // Counts only the text written since the previous sync, then records everything as sent.
    // Returning 0 reports that the flush succeeded.
    int sync() override {
        std::string_view all = view();
        lines.push_back(static_cast<int>(std::count(all.begin() + sent_, all.end(), '\n')));
        sent_ = all.size();
        return 0;
    }

  private:
    std::size_t sent_ = 0;
};

// The search restarts one byte past each match, so overlapping matches are counted too.
int occurrences(const std::string &text, const std::string &what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

// Two levels are set up so that entries can sit on either level.
class LongKeyMap : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        levels({{"A", "opis A"}, {"B", "opis B"}});
    }
    // Entries named in turn after files, each on key a in the first level.
    void entries(int count, const std::vector<std::string> &files) {
        std::vector<KeyMapEntry> e;
        e.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            e.push_back({files[i % files.size()], 'a', 0});
        keyMap(e);
    }
    // The loading lines expected for entries built by entries() with the same arguments, in entry
    // order.
    std::string loading(int count, const std::vector<std::string> &files) {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += "Trwa ładowanie dźwięku " + files[i % files.size()] + "!\n";
        return s;
    }
    FakeAudio audio;
};

// 1000 entries spread over 4 files give 250 sounds per file. Each file, including up.wav from
// settings, has its source opened once. The 252 sounds of f1.wav and the one of up.wav include
// those named in settings, and "0" opens no file. Key 'a' belongs to every entry with i % 20 == 0
// (0, 20, …, 980), which makes 50 entries. All of them are even, so all are on level 0 and all use
// f0.wav.
TEST_F(LongKeyMap, EachFileOpensOnceAndEachEntryPlaysASoundOfItsOwn) {
    const std::vector<std::string> files = {"f0.wav", "f1.wav", "f2.wav", "f3.wav"};
    std::vector<KeyMapEntry> e;
    e.reserve(1000);
    for (int i = 0; i < 1000; ++i)
        e.push_back({files[i % 4], static_cast<unsigned char>('a' + i % 20), i % 2});
    keyMap(e);
    settings(5, 0, 7, {"f1.wav", "0", "up.wav", "f1.wav"});
    keys({{'a'}, {27}});
    Graj();
    EXPECT_EQ(perFile(audio.calls("openSource")),
              (std::map<std::string, int>{
                  {"f0.wav", 1}, {"f1.wav", 1}, {"f2.wav", 1}, {"f3.wav", 1}, {"up.wav", 1}}));
    // Every entry and slot has its sound, and a plays the 50 of the first level at once.
    std::map<std::string, int> sounds = perFile(audio.calls("openSound"));
    EXPECT_EQ(
        sounds,
        (std::map<std::string, int>{
            {"f0.wav", 250}, {"f1.wav", 252}, {"f2.wav", 250}, {"f3.wav", 250}, {"up.wav", 1}}));
    EXPECT_EQ(perFile(audio.calls("play")), (std::map<std::string, int>{{"f0.wav", 50}}));
    EXPECT_EQ(out().rfind(loading(1000, files), 0), 0u);
    // Every sound and source is released by the time Graj returns.
    EXPECT_EQ(audio.liveSounds(), 0);
    EXPECT_EQ(audio.liveSources(), 0);
}

// bad.wav is entry 0, 2 and 4, so it is reported at each of those three entries and once more in
// the summary. A missing or too-long file fails when its source opens, so no sound is opened for
// it. A file that cannot be decoded fails at its first sound open and is then skipped.
TEST_F(LongKeyMap, AFileThatCannotPlayIsNamedAtEachOfItsEntries) {
    struct Case {
        const char *name;
        bool missing = false;
        OpenFailure atSource = OpenFailure::None, atSound = OpenFailure::None;
        bool noDevice = false;
        const char *line;
        int soundOpens; // of bad.wav
    } cases[] = {
        {"no such file", true, {}, {}, false, kNoFile, 0},
        {"too long",
         false,
         OpenFailure::TooLong,
         {},
         false,
         "dźwięk jest za długi (jeden dźwięk mieści najwyżej 536870911 ramek, ok. 3 godzin przy "
         "48 kHz)",
         0},
        {"not decoded",
         false,
         {},
         OpenFailure::NotSound,
         false,
         "to nie jest plik dźwiękowy, który ten program umie odczytać",
         1},
        {"no device", true, {}, {}, true, kNoFile, 0},
    };
    const std::vector<std::string> files = {"bad.wav", "ok.wav"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearOutput();
        audio.clearCalls();
        audio.missing.clear();
        audio.failures.clear();
        audio.soundFailures.clear();
        if (c.missing)
            audio.missing.insert("bad.wav");
        if (c.atSource != OpenFailure::None)
            audio.failures["bad.wav"] = c.atSource;
        if (c.atSound != OpenFailure::None)
            audio.soundFailures["bad.wav"] = c.atSound;
        audio.noDevice = c.noDevice;
        entries(5, files);
        // The case with no device queues one key more, and every queued key is expected to be
        // read.
        keys(c.noDevice ? std::vector<Key>{{'k'}, {'k'}, {27}} : std::vector<Key>{{'k'}, {27}});
        Graj();
        std::string want;
        for (int i = 0; i < 5; ++i) {
            want += "Trwa ładowanie dźwięku " + files[i % 2] + "!\n";
            if (i % 2 == 0)
                want += "Nieznaleziono dźwięku bad.wav\n" +
                        Zawin(std::string("Powód: ") + c.line + ".") + "\n";
        }
        // Named again, once, where the loading lines end.
        want += testing_support::kUnopenedHead + Zawin(std::string(" - bad.wav: ") + c.line + ".") +
                "\n" + testing_support::kAnyKey;
        EXPECT_NE(out().find(want), std::string::npos) << out();
        EXPECT_EQ(perFile(audio.calls("openSource"))["bad.wav"], 1);
        EXPECT_EQ(perFile(audio.calls("openSound"))["bad.wav"], c.soundOpens)
            << "a file that cannot be decoded is not tried again";
        EXPECT_EQ(keysLeft(), 0);
    }
}

// More files than are held open at once, each named in three rounds: the
// files past the limit have their later sounds opened with their first.
TEST_F(LongKeyMap, ManyFilesInTurnAreEachOpenedOnceAndFewAreHeldOpen) {
    // The file count exceeds kTrzymane by 36, and the entries run through all the files three
    // times, so files past the limit must be released and then needed again.
    const int files = DzwiekiZPlikow::kTrzymane + 36;
    std::vector<std::string> names;
    names.reserve(files);
    for (int f = 0; f < files; ++f)
        names.push_back("f" + std::to_string(f) + ".wav");
    const std::string missing = names[files - 20], broken = names[files - 10];
    audio.missing = {missing};
    audio.soundFailures[broken] = OpenFailure::NotSound;
    entries(3 * files, names);
    keys({{'k'}, {'a'}, {27}});
    Graj();
    int held = 0, most = 0;
    for (const AudioCall &c : audio.calls()) {
        // A source counts as held from a successful openSource (one with a non-null value) until
        // its releaseSource. The peak may be one over kTrzymane.
        held += c.op == "openSource" && c.value ? 1 : c.op == "releaseSource" ? -1 : 0;
        most = std::max(most, held);
    }
    EXPECT_LE(most, DzwiekiZPlikow::kTrzymane + 1);
    std::map<std::string, int> sources = perFile(audio.calls("openSource"));
    EXPECT_EQ(sources.size(), static_cast<std::size_t>(files));
    for (const auto &[file, n] : sources)
        EXPECT_EQ(n, 1) << file;
    std::map<std::string, int> sounds = perFile(audio.calls("openSound"));
    EXPECT_EQ(sounds.count(missing), 0u);
    EXPECT_EQ(sounds[broken], 1) << "not tried again";
    // The last file is past the limit, so all three of its sounds are opened together with its
    // first one.
    EXPECT_EQ(sounds[names[files - 1]], 3);
    // Key 'a' on level 0 plays every entry except the three of the missing file and the three of
    // the broken file.
    EXPECT_EQ(audio.calls("play").size(), static_cast<std::size_t>(3 * (files - 2)));
    for (const std::string &bad : {missing, broken})
        EXPECT_EQ(occurrences(out(), "Trwa ładowanie dźwięku " + bad + "!\nNieznaleziono dźwięku " +
                                         bad + "\n"),
                  3)
            << bad;
    EXPECT_EQ(audio.liveSources(), 0);
}

// With 3 voices, the first three entries get one each. The last two are each reported as having no
// voice, while the single source is shared by all five.
TEST_F(LongKeyMap, OnlyTheEntriesLeftWithoutAVoiceSaySo) {
    audio.voices = 3;
    entries(5, {"a.wav"});
    keys({{'k'}, {'a'}, {27}});
    Graj();
    const std::string full =
        "Nieznaleziono dźwięku a.wav\n"
        "Powód: za dużo dźwięków naraz, urządzenie nie ma dla niego miejsca.\n";
    EXPECT_NE(out().find(loading(3, {"a.wav"}) + "Trwa ładowanie dźwięku a.wav!\n" + full +
                         "Trwa ładowanie dźwięku a.wav!\n" + full),
              std::string::npos)
        << out();
    EXPECT_EQ(audio.calls("openSource").size(), 1u);
    EXPECT_EQ(audio.calls("openSound").size(), 5u) << "each entry asks for its own voice";
    EXPECT_EQ(audio.calls("play").size(), 3u);
}

// Each flush but the last sends at least a screenful, and at most a screenful
// with the lines of one step more.
void expectScreenfuls(const std::vector<int> &flushes, int lines) {
    ASSERT_FALSE(flushes.empty());
    for (std::size_t i = 0; i + 1 < flushes.size(); ++i) {
        EXPECT_GE(flushes[i], kWierszeEkranu) << "flush " << i;
        EXPECT_LE(flushes[i], kWierszeEkranu + 10) << "flush " << i;
    }
    EXPECT_LE(flushes.back(), kWierszeEkranu + 10);
    int sum = 0;
    for (int n : flushes)
        sum += n;
    EXPECT_EQ(sum, lines);
}

TEST_F(LongKeyMap, KeyMapLoaderLinesGoOutAScreenfulAtATime) {
    std::string file = "1000\n";
    std::vector<std::string> names;
    for (int n = 1; n <= 1000; ++n) {
        names.push_back("s" + std::to_string(n % 10) + ".wav");
        file += names.back() + " a 0\n";
    }
    writeFile("Keys.tdf", file);
    Flushes console;
    // cout is redirected only around KeysInit and restored before the checks, so failure messages
    // print normally.
    std::streambuf *old = std::cout.rdbuf(&console);
    KeysInit();
    std::cout.rdbuf(old);
    EXPECT_EQ(console.str(), testing_support::keyMapLines(names));
    // The expected total counts three lines per entry plus 6 and 2 fixed lines around them,
    // matching keyMapLines.
    expectScreenfuls(console.lines, 6 + 3000 + 2);
}

TEST_F(LongKeyMap, SoundLoadingLinesGoOutAScreenfulAtATime) {
    entries(1000, {"a.wav", "b.wav", "c.wav"});
    keys({{27}});
    Flushes console;
    std::streambuf *old = std::cout.rdbuf(&console);
    Graj();
    std::cout.rdbuf(old);
    const std::string text = console.str();
    ASSERT_EQ(text.rfind(loading(1000, {"a.wav", "b.wav", "c.wav"}), 0), 0u);
    // The loading lines, up to the flush that sends the last of them.
    std::vector<int> loadingFlushes;
    // Takes flushes in order until their lines reach the 1000 loading lines. Later flushes hold
    // other output and are not checked.
    for (int sum = 0; sum < 1000 && loadingFlushes.size() < console.lines.size();)
        sum += loadingFlushes.emplace_back(console.lines[loadingFlushes.size()]);
    expectScreenfuls(loadingFlushes, 1000);
}

// Through OpenAL Soft itself: the file system sees each file opened once, the
// device holds each decoded once, and two entries of one file sound together.
TEST(LoadingOnOpenAL, EachFileIsOpenedOnceAndItsEntriesPlayApart) {
    testing_support::TempDir dir;
    // The two ramps are 48 × 30 and 48 × 20 frames, which the timing below treats as 30 ms and 20
    // ms.
    const std::vector<float> a = testing_support::exactRamp(48 * 30, 1, 5);
    const std::vector<float> b = testing_support::exactRamp(48 * 20, 1, 9);
    for (auto [name, x] : {std::pair{"a.wav", &a}, std::pair{"b.wav", &b}})
        ASSERT_TRUE(testing_support::writeWav((dir.path() / name).string(),
                                              {testing_support::kLoopbackRate, 1, *x}));
    // The watch is non-blocking, so the read loop below ends once the queued events are drained.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closes come between the opens, so that none of them is merged with the last.
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);

    audiere::AudioDevicePtr device(audiere::openLoopbackDevice(testing_support::kLoopbackRate));
    ASSERT_TRUE(device);
    testing_support::RenderClock clock(device.get());
    platform::setClock(&clock);
    DzwiekiZPlikow pliki(device.get());
    const int kEntries = 300;
    for (int i = 0; i < kEntries; ++i)
        pliki.dodaj((dir.path() / (i % 3 == 1 ? "b.wav" : "a.wav")).string());
    std::vector<audiere::OutputStreamPtr> sounds;
    for (int i = 0; i < kEntries; ++i) {
        sounds.push_back(pliki.otworz(i));
        EXPECT_TRUE(sounds.back()) << i;
    }
    EXPECT_EQ(audiere::openalDeviceInfo(device.get()).decodedFiles, 2);

    std::map<std::string, int> opens;
    alignas(inotify_event) char buf[1 << 16];
    for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;)
        for (char *p = buf; p < buf + n;) {
            auto *e = reinterpret_cast<inotify_event *>(p);
            EXPECT_FALSE(e->mask & IN_Q_OVERFLOW);
            if ((e->mask & IN_OPEN) && e->len > 0)
                ++opens[e->name];
            // Each event is followed by a name of e->len bytes, so the next event starts after
            // both.
            p += sizeof(inotify_event) + e->len;
        }
    close(watch);
    EXPECT_EQ(opens, (std::map<std::string, int>{{"a.wav", 1}, {"b.wav", 1}}));

    // a.wav starts at 10 ms through sounds[0] and again at 20 ms through sounds[2], and b.wav
    // starts at 20 ms. The left channel over 60 ms must equal the sum of those placements, so the
    // two a.wav entries overlap rather than cut each other off.
    clock.sleepUntilMs(10);
    sounds[0]->play();
    clock.sleepUntilMs(20);
    sounds[2]->play(); // sounds[0] goes on
    sounds[1]->play();
    clock.sleepUntilMs(60);
    std::vector<float> want = testing_support::placed(
        a, std::int64_t{48} * 60, {{std::int64_t{48} * 10}, {std::int64_t{48} * 20}});
    std::vector<float> bs =
        testing_support::placed(b, std::int64_t{48} * 60, {{std::int64_t{48} * 20}});
    for (std::size_t i = 0; i < want.size(); ++i)
        want[i] += bs[i];
    EXPECT_EQ(clock.left, want);
    // The global clock is cleared before the local clock is detached and destroyed.
    platform::setClock(nullptr);
    clock.detach();
}

// The real program on a terminal, in piano mode with a long key map and back:
// it ends as it should, with nothing written through what exit has destroyed.
TEST(LongKeyMapE2E, PianoModeAndBackEndsWithStatusZero) {
    testing_support::TempDir dir;
    std::string keys = "1000\n";
    for (int i = 0; i < 1000; ++i)
        keys += "s" + std::to_string(i % 10) + ".wav " + static_cast<char>('a' + i % 26) + " 0\n";
    dir.write("Keys.tdf", keys);
    dir.write("Levels.tdf", "1\nPoziom Dzwieki\n");
    for (int f = 0; f < 10; ++f) {
        testing_support::Wav w;
        w.samples = testing_support::tone(220.0 + 20 * f, 100);
        ASSERT_TRUE(
            testing_support::writeWav((dir.path() / ("s" + std::to_string(f) + ".wav")), w));
    }
    // Each waitFor searches from the offset of the previous match, so the same menu text seen
    // again means the program returned to the menu. "1" enters piano mode, Esc leaves it, and "0"
    // ends the program, which must exit with status 0.
    testing_support::Session s(dir.path(), {{"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}},
                               true);
    s.answer(testing_support::Session::Answers::Legacy);
    std::size_t at = s.waitFor(testing_support::kMainMenuEndOnTerminal, 0, 30000);
    ASSERT_NE(at, std::string::npos) << s.out();
    s.type("1\n");
    at = s.waitFor("Opis poziomu", at, 30000);
    ASSERT_NE(at, std::string::npos) << s.err();
    s.type("\x1b");
    ASSERT_NE(s.waitFor(testing_support::kMainMenuEndOnTerminal, at, 30000), std::string::npos)
        << s.err();
    s.type("0\n");
    EXPECT_EQ(s.finish(30000), 0) << s.err();
}
