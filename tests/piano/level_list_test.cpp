// The level list of the modes that play: the first nine levels by their
// number, the further ones by the key that selects them, and every key it
// shows selects its level.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "piano/piano.h"
#include "support/fake_audio.h"
#include "support/harness.h"

using testing_support::FakeAudio;
using testing_support::Key;
using testing_support::ScreenTest;

namespace {

// The lines of the first level list in a mode's output, heading left out.
std::vector<std::string> firstList(const std::string &out) {
    const std::string head = "Lista poziomów: \n";
    std::size_t at = out.find(head);
    const std::size_t end = out.find("Opis poziomu: ", at);
    std::vector<std::string> lines;
    if (at == std::string::npos || end == std::string::npos)
        return lines;
    for (at += head.size(); at < end;) {
        const std::size_t eol = out.find('\n', at);
        lines.push_back(out.substr(at, eol - at));
        at = eol + 1;
    }
    return lines;
}

} // namespace

class LevelList : public ScreenTest {
  protected:
    // Levels L1 to Ln, each with the sound l<i>.wav on the key !, which
    // selects no level.
    void levelsWithSounds(int n) {
        std::vector<testing_support::Level> ls;
        std::vector<testing_support::KeyMapEntry> entries;
        for (int i = 1; i <= n; ++i) {
            ls.push_back({"L" + std::to_string(i), "d" + std::to_string(i)});
            entries.push_back({"l" + std::to_string(i) + ".wav", '!', i - 1});
        }
        levels(ls);
        keyMap(entries);
    }
    FakeAudio audio;
};

TEST_F(LevelList, TheFirstNineByTheirNumberTheFurtherOnesByTheirKey) {
    struct Case {
        int levels;
        std::vector<std::pair<int, std::string>> lines; // level (from 1), its line
    } cases[] = {
        {9, {{1, " -> 1. L1"}, {9, "  - 9. L9"}}},
        {10, {{9, "  - 9. L9"}, {10, "  - :. L10"}}},
        {12, {{10, "  - :. L10"}, {11, "  - ;. L11"}, {12, "  - <. L12"}}},
        {210,
         {{16, "  - @. L16"},
          {17, "  - A. L17"},
          {43, "  - [. L43"},
          {71, "  - w. L71"},
          {78, "  - ~. L78"},
          {79, "  - (poziom 79) L79"}, // DEL, which no key sends
          {80, "  - Ç. L80"},
          {117, "  - ą. L117"},
          {192, "  - (poziom 192) L192"}, // the soft hyphen, shown as nothing
          {206, "  - ■. L206"},
          {207, "  - (poziom 207) L207"}, // the no-break space
          {208, "  - (poziom 208) L208"}, // past the last byte
          {210, "  - (poziom 210) L210"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.levels) + " levels");
        clearOutput();
        levelsWithSounds(c.levels);
        keys({{27}});
        Graj();
        const std::vector<std::string> list = firstList(out());
        ASSERT_EQ(list.size(), static_cast<std::size_t>(c.levels)) << out();
        for (const auto &[level, line] : c.lines)
            EXPECT_EQ(list[level - 1], line) << "level " << level;
    }
}

// Each key the list shows, pressed, makes its level current: the sound of
// that level plays under !.
TEST_F(LevelList, EveryKeyShownSelectsItsLevel) {
    levelsWithSounds(210);
    keys({{27}});
    Graj();
    const std::vector<std::string> list = firstList(out());
    ASSERT_EQ(list.size(), 210u);
    std::vector<Key> presses;
    std::vector<std::string> want;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string &line = list[i];
        ASSERT_GE(line.size(), 6u);
        if (line[4] == '(')
            continue; // no key
        ASSERT_EQ(line.compare(5, 2, ". "), 0) << line;
        const auto key = static_cast<unsigned char>(line[4]);
        presses.push_back({key});
        if (key == 224)
            presses.push_back({0}); // the extended keys' prefix reads a second code
        presses.push_back({'!'});
        want.push_back("play l" + std::to_string(i + 1) + ".wav");
    }
    EXPECT_EQ(want.size(), 204u) << "every level but six has a key";
    presses.push_back({27});
    clearOutput();
    audio.clearCalls();
    keys(presses);
    Graj();
    EXPECT_EQ(audio.trace({"play"}), want);
    EXPECT_EQ(keysLeft(), 0);
}
