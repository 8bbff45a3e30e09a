// Without the kitty keyboard protocol a held key's first auto-repeat arrives
// as far from its press as a deliberate second press; the repeat after it
// shows what it was, and what that press recorded is taken back.
#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "keys/keydecoder.h"
#include "songs/creator.h"
#include "support/fake_audio.h"
#include "support/harness.h"

namespace {

using E = platform::KeyEvent;

std::vector<E> events(const std::vector<std::pair<std::int64_t, std::string>> &bytes,
                      bool protocol = false) {
    platform::KeyDecoder d("UTF-8");
    d.setProtocol(protocol);
    std::deque<platform::TimedKey> out;
    for (const auto &[t, text] : bytes)
        for (unsigned char b : text)
            d.add(b, t, out);
    std::vector<E> got;
    for (const platform::TimedKey &k : out)
        got.push_back(k.event);
    return got;
}

} // namespace

TEST(KeyRepeat, TheRepeatAfterTheFirstAutoRepeatUndoesIt) {
    const int u = platform::kRepeatUndoMs;
    EXPECT_GT(u, 40);                     // terminals repeat every 25-40 ms
    EXPECT_LE(u, 50);                     // a still sounding note restarts 50 ms after its key
    EXPECT_LT(u, platform::kRepeatGapMs); // an undo is a guessed repeat
    struct Case {
        const char *what;
        std::vector<std::pair<std::int64_t, std::string>> bytes;
        std::vector<E> events; // one per code
    } cases[] = {
        {"held: delay 500 ms, then every 33 ms",
         {{0, "a"}, {500, "a"}, {533, "a"}, {566, "a"}, {600, "a"}, {633, "a"}},
         {E::Press, E::Press, E::RepeatUndo, E::RepeatGuess, E::RepeatGuess, E::RepeatGuess}},
        {"X's default: delay 660 ms, 25 a second",
         {{0, "a"}, {660, "a"}, {700, "a"}, {740, "a"}},
         {E::Press, E::Press, E::RepeatUndo, E::RepeatGuess}},
        {"the next repeat just inside the undo time",
         {{0, "a"}, {500, "a"}, {500 + u - 1, "a"}},
         {E::Press, E::Press, E::RepeatUndo}},
        {"a slow repeat rate: too late to undo",
         {{0, "a"}, {500, "a"}, {500 + u, "a"}, {500 + 2 * u, "a"}},
         {E::Press, E::Press, E::RepeatGuess, E::RepeatGuess}},
        {"presses at 120 bpm, 500 ms +- 20 ms apart",
         {{0, "a"}, {480, "a"}, {1000, "a"}, {1520, "a"}, {2000, "a"}},
         {E::Press, E::Press, E::Press, E::Press, E::Press}},
        {"held again after a short press: its own first repeat undone",
         {{0, "a"}, {500, "a"}, {1000, "a"}, {1033, "a"}, {1066, "a"}},
         {E::Press, E::Press, E::Press, E::RepeatUndo, E::RepeatGuess}},
        {"a press after another key is never undone",
         {{0, "a"}, {480, "s"}, {500, "a"}, {530, "a"}},
         {E::Press, E::Press, E::Press, E::RepeatGuess}},
        {"a second hold of the same key",
         {{0, "a"}, {500, "a"}, {533, "a"}, {2000, "a"}, {2500, "a"}, {2533, "a"}},
         {E::Press, E::Press, E::RepeatUndo, E::Press, E::Press, E::RepeatUndo}},
        {"an arrow held: both codes",
         {{0, "\x1b[A"}, {500, "\x1b[A"}, {533, "\x1b[A"}},
         {E::Press, E::Press, E::Press, E::Press, E::RepeatUndo, E::RepeatUndo}},
        {"a Polish letter held",
         {{0, "\xc4\x85"}, {500, "\xc4\x85"}, {533, "\xc4\x85"}},
         {E::Press, E::Press, E::RepeatUndo}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(events(c.bytes), c.events) << c.what;
        // The terminal that says what repeats: nothing is guessed or undone.
        EXPECT_EQ(events(c.bytes, true), std::vector<E>(c.events.size(), E::Press)) << c.what;
    }
}

using testing_support::Key;

class HeldKeyCreator : public testing_support::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        levels({{"A", "opis A"}});
        keyMap({{"c.wav", 'a', 0}, {"e.wav", 's', 0}, {"x.wav", 'd', 0}, {"y.wav", 'd', 0}});
        settings(5, 0, 7, {"up.wav", "0", "0", "0"});
    }
    testing_support::FakeAudio audio;
};

// Without the protocol a held key's first auto-repeat comes as a press; the
// repeat after it takes that note out of the recording again, and the note
// before runs on to the next key. Deliberate presses are all recorded.
TEST_F(HeldKeyCreator, TheFirstAutoRepeatOfAHeldKeyIsTakenBack) {
    using E = platform::KeyEvent;
    struct Case {
        const char *what;
        std::vector<Key> keys; // between the start and Esc at 6000
        const char *song;
    } cases[] = {
        {"held 2 s",
         {{'a', 2000}, {'a', 2500}, {'a', 2533, 0, E::RepeatUndo}, {'a', 2566, 0, E::RepeatGuess}},
         "T 1 1 c.wav 4000 "},
        {"held after another note, then a note",
         {{'s', 1500},
          {'d', 2000},
          {'d', 2500},
          {'d', 2533, 0, E::RepeatUndo},
          {'d', 2566, 0, E::RepeatGuess},
          {'s', 4000}},
         "T 1 4 e.wav 500 x.wav 0 y.wav 2000 e.wav 2000 "},
        {"an arrow held",
         {{224, 2000, 0, E::Press, true},
          {72, 2000},
          {224, 2500, 0, E::Press, true},
          {72, 2500},
          {224, 2533, 0, E::RepeatUndo, true},
          {72, 2533, 0, E::RepeatUndo}},
         "T 1 1 up.wav 4000 "},
        {"an unmapped key's undo takes nothing",
         {{'a', 2000}, {'q', 2200}, {'q', 2700}, {'q', 2733, 0, E::RepeatUndo}},
         "T 1 1 c.wav 4000 "},
        {"presses at 120 bpm",
         {{'a', 2000}, {'a', 2480}, {'a', 3000}, {'a', 3520}},
         "T 1 4 c.wav 480 c.wav 520 c.wav 520 c.wav 2480 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clock.now = 0;
        input("r T 1\n");
        std::vector<Key> k = {{'k'}, {'k', 1000}};
        k.insert(k.end(), c.keys.begin(), c.keys.end());
        k.insert(k.end(), {{27, 6000}, {'k'}});
        keys(k);
        Stworz();
        EXPECT_EQ(readFile("r.tsf"), c.song);
        EXPECT_EQ(keysLeft(), 0);
    }
}
