// The sounds that did not open, named again after the loading lines of the
// modes that play, where a 24-row terminal still shows them when a key is
// awaited.
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "piano/piano.h"
#include "shell/screen.h"
#include "songs/creator.h"
#include "support/fake_audio.h"
#include "support/harness.h"
#include "support/screens.h"

using testing_support::FakeAudio;
using testing_support::kAnyKey;
using testing_support::Key;
using testing_support::KeyMapEntry;
using testing_support::kUnopenedHead;
using testing_support::ScreenTest;

namespace {

const std::string kNoFile = "nie ma takiego pliku (nazwę bez ukośnika na początku liczy się od "
                            "katalogu, w którym uruchomiono program).";
const std::string kNotSound = "to nie jest plik dźwiękowy, który ten program umie odczytać.";

// A mode that loads its sounds, with the keys that get it past its waits
// (the list's wait included when withWait) and out again.
struct Mode {
    const char *name;
    std::function<void()> run;
    std::function<std::vector<Key>(bool withWait)> keys;
    std::string afterLoading; // what follows the loading lines when all opened
};

std::vector<Mode> modes() {
    return {
        {"piano mode", [] { Graj(); },
         [](bool withWait) {
             std::vector<Key> k;
             if (withWait)
                 k.push_back({'k'});
             k.push_back({27});
             return k;
         },
         testing_support::banner() + "Głośność: 50%!\n"},
        {"melody creator", [] { Stworz(); },
         [](bool withWait) {
             std::vector<Key> k = {{'k'}}; // welcome
             if (withWait)
                 k.push_back({'k'});
             k.insert(k.end(), {{'k'}, {27}, {'k'}}); // ready, Esc, after the save
             return k;
         },
         "Program jest gotowy do grania."},
    };
}

// The last rows of text up to end, which ends a line.
std::string lastRows(const std::string &text, std::size_t end, int rows) {
    std::size_t at = end - 1; // the line end of the last row
    for (int n = 0; n < rows && at != std::string::npos && at > 0; ++n)
        at = text.rfind('\n', at - 1);
    const std::size_t start = at == std::string::npos ? 0 : at + 1;
    return text.substr(start, end - start);
}

} // namespace

class Unopened : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        levels({{"A", "opis A"}});
        input("song T 2020\n");
        // Thirty entries: bad.wav twice, far apart, broken.wav once.
        std::vector<KeyMapEntry> e;
        e.reserve(30);
        for (int i = 0; i < 30; ++i)
            e.push_back({i == 0 || i == 15 ? "bad.wav"
                         : i == 7          ? "broken.wav"
                                           : "ok.wav",
                         static_cast<unsigned char>('a' + i % 20), 0});
        keyMap(e);
        settings(5, 0, 7, {"up.wav", "0", "0", "0"});
    }
    FakeAudio audio;
};

TEST_F(Unopened, EachSoundThatDidNotOpenIsNamedOnceMoreAboveTheKeyLine) {
    for (const Mode &m : modes()) {
        SCOPED_TRACE(m.name);
        clearOutput();
        audio.missing = {"bad.wav", "up.wav"};
        audio.soundFailures = {{"broken.wav", audiere::OpenFailure::NotSound}};
        keys(m.keys(true));
        m.run();
        const std::string o = out();
        const std::string list = kUnopenedHead + Zawin(" - bad.wav: " + kNoFile) + "\n" +
                                 Zawin(" - broken.wav: " + kNotSound) + "\n" +
                                 Zawin(" - up.wav: " + kNoFile) + "\n" + kAnyKey;
        // Right after the loading lines, which end with the last entry's and
        // the arrow slot's lines of its own.
        const std::string last = "Trwa ładowanie dźwięku ok.wav!\nNieznaleziono dźwięku up.wav\n" +
                                 Zawin("Powód: " + kNoFile) + "\n";
        std::size_t at = o.find(last + list);
        ASSERT_NE(at, std::string::npos) << o;
        at += last.size();
        EXPECT_EQ(o.find(kUnopenedHead, at + 1), std::string::npos);
        // A 24-row terminal shows every name when the key is awaited: 23 rows
        // of text above the cursor's.
        const std::string shown = lastRows(o, at + list.size(), 23);
        for (const char *file : {"bad.wav", "broken.wav", "up.wav"})
            EXPECT_NE(shown.find(std::string(" - ") + file + ": "), std::string::npos) << file;
        EXPECT_EQ(keysLeft(), 0);
    }
}

TEST_F(Unopened, NothingIsAddedWhenEverySoundOpened) {
    for (const Mode &m : modes()) {
        SCOPED_TRACE(m.name);
        clearOutput();
        audio.missing.clear();
        audio.soundFailures.clear();
        keys(m.keys(false));
        m.run();
        const std::string o = out();
        std::string loading = "Trwa ładowanie dźwięku bad.wav!\n";
        for (int i = 1; i < 30; ++i)
            loading += "Trwa ładowanie dźwięku " +
                       std::string(i == 15  ? "bad.wav"
                                   : i == 7 ? "broken.wav"
                                            : "ok.wav") +
                       "!\n";
        const std::size_t at = o.find(loading);
        ASSERT_NE(at, std::string::npos) << o;
        EXPECT_EQ(o.compare(at + loading.size(), m.afterLoading.size(), m.afterLoading), 0) << o;
        EXPECT_EQ(o.find(kUnopenedHead), std::string::npos);
        EXPECT_EQ(keysLeft(), 0);
    }
}
