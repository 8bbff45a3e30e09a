// Without the kitty keyboard protocol a held key's first auto-repeat arrives
// as far from its press as a deliberate second press; the repeat after it
// shows what it was.
#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "keys/keydecoder.h"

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
    got.reserve(out.size());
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
