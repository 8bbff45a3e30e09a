// The decoder that turns the bytes a terminal sends, with or without the
// kitty keyboard protocol, into the console's key codes.
#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "keys/keydecoder.h"

namespace {
using platform::TimedKey;

std::vector<int> decode(const std::string &bytes, const std::string &charset = "") {
    platform::KeyDecoder d(charset);
    std::deque<TimedKey> out;
    for (unsigned char b : bytes)
        d.add(b, 0, out);
    d.idle(platform::kEscapeWaitMs, out);
    std::vector<int> codes;
    codes.reserve(out.size());
    for (const TimedKey &k : out)
        codes.push_back(k.code);
    return codes;
}
} // namespace

TEST(KeyDecoder, TerminalBytesBecomeConsoleKeyCodes) {
    struct Case {
        std::string bytes;
        std::string charset;
        std::vector<int> keys;
    } cases[] = {
        {"a", "", {'a'}},
        {"\r", "", {13}},
        {"\x7f", "", {8}},
        {"\x1b", "", {27}},
        {"\x1b\x1b", "", {27, 27}},
        {"\x1b[A", "", {224, 72}},
        {"\x1b[D", "", {224, 75}},
        {"\x1b[B", "", {224, 80}},
        {"\x1b[C", "", {224, 77}},
        {"\x1bOA", "", {224, 72}},
        {"\x1b[H", "", {224, 71}},
        {"\x1b[4~", "", {224, 79}},
        {"\x1b[5~", "", {224, 73}},
        {"\x1b[6~", "", {224, 81}},
        {"\x1b[2~", "", {224, 82}},
        {"\x1b[3~", "", {224, 83}},
        {"\x1bOP", "", {0, 59}},
        {"\x1b[15~", "", {0, 63}},
        {"\x1b[21~", "", {0, 68}},
        {"\x1b[[A", "", {0, 59}},
        // Sequences the console has no code for are swallowed whole.
        {"\x1b[1;5A", "", {}},
        {"\x1b[24~x", "", {'x'}},
        // Esc and a byte that cannot continue a sequence: two keys.
        {"\x1bx", "", {27, 'x'}},
        {"\x1b"
         "1",
         "",
         {27, '1'}},
        {"\x1b\r", "", {27, 13}},
        {"\x1b\xc4\x85", "UTF-8", {27, 165}},
        // A byte no sequence holds breaks it off and counts on its own.
        {"\x1b[\x1b[A", "", {224, 72}},
        // Letters typed on the terminal arrive as code page 852 bytes.
        {"\xc4\x85", "UTF-8", {165}},
        {"\xc5\xbc"
         "a",
         "UTF-8",
         {190, 'a'}},
        {"\xe2\x82\xac", "UTF-8", {}},
        {"\xc4\x85", "", {0xc4, 0x85}},
        {"\xb1\xea\xbf", "ISO-8859-2", {165, 169, 190}},
        {"w\x1b[A]", "", {'w', 224, 72, ']'}},
        // Overlong forms, surrogates and values past U+10FFFF are no key at all.
        {"\xc0\x9b", "UTF-8", {}},
        {"\xc0\xaf", "UTF-8", {}},
        {"\xe0\x80\x9b", "UTF-8", {}},
        {"\xf0\x80\x80\xaf", "UTF-8", {}},
        {"\xed\xa0\x80", "UTF-8", {}},
        {"\xf4\x90\x80\x80", "UTF-8", {}},
        {"\xf5\x80\x80\x80", "UTF-8", {}},
        // A broken sequence never takes the valid byte after it.
        {"\xc4"
         "a",
         "UTF-8",
         {'a'}},
        {"\xe2\x82"
         "a",
         "UTF-8",
         {'a'}},
        {"\xc4\x1b[A", "UTF-8", {224, 72}},
        {"\xc4\xc4\x85", "UTF-8", {165}},
        {"\x85"
         "a",
         "UTF-8",
         {'a'}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decode(c.bytes, c.charset), c.keys)
            << "bytes " << ::testing::PrintToString(c.bytes) << " in " << c.charset;
}

// Each key carries the time its first byte came; a lone Esc is a key once
// nothing has followed it for the whole wait, and not a millisecond before.
TEST(KeyDecoder, EscWaitAndKeyTimes) {
    const int w = platform::kEscapeWaitMs;
    EXPECT_GE(w, 50);
    struct Case {
        const char *what;
        std::vector<std::pair<std::int64_t, std::string>> bytes; // arrival time, bytes
        std::int64_t idleAt;                                     // -1: no idle step
        std::vector<TimedKey> keys;
        std::int64_t deadline; // after the last step
    } cases[] = {
        {"Esc pending", {{10, "\x1b"}}, -1, {}, 10 + w},
        {"wait not over", {{10, "\x1b"}}, 10 + w - 1, {}, 10 + w},
        {"wait over", {{10, "\x1b"}}, 10 + w, {{27, 10}}, -1},
        {"arrow split, in time",
         {{10, "\x1b"}, {10 + w - 1, "[A"}},
         -1,
         {{224, 10, platform::KeyEvent::Press, true}, {72, 10}},
         -1},
        {"arrow split, too late",
         {{10, "\x1b"}, {10 + w, "[A"}},
         -1,
         {{27, 10}, {'[', 10 + w}, {'A', 10 + w}},
         -1},
        {"sequence cut short", {{10, "\x1b["}}, 10 + w, {}, -1},
        {"sequence cut short waits", {{10, "\x1b[1"}}, 10 + w - 1, {}, 10 + w},
        {"a key after a sequence cut short",
         {{10, "\x1b["}, {10 + w, "x"}},
         -1,
         {{'x', 10 + w}},
         -1},
        {"letter time is its first byte",
         {{5, "a"}, {7, "\xc4"}, {9, "\x85"}},
         -1,
         {{'a', 5}, {165, 7}},
         -1},
        {"Esc then a letter", {{3, "\x1bq"}}, -1, {{27, 3}, {'q', 3}}, -1},
    };
    for (const Case &c : cases) {
        platform::KeyDecoder d("UTF-8");
        std::deque<TimedKey> out;
        for (const auto &[t, bytes] : c.bytes)
            for (unsigned char b : bytes)
                d.add(b, t, out);
        if (c.idleAt >= 0)
            d.idle(c.idleAt, out);
        EXPECT_EQ(std::vector<TimedKey>(out.begin(), out.end()), c.keys) << c.what;
        EXPECT_EQ(d.deadline(), c.deadline) << c.what;
    }
}

// The kitty keyboard protocol's forms become the same console codes, each
// marked as the terminal said: pressed, repeated or let go.
TEST(KeyDecoder, ProtocolEventsBecomeConsoleKeys) {
    using E = platform::KeyEvent;
    struct Case {
        const char *bytes;
        std::vector<std::pair<int, E>> keys;
    } cases[] = {
        {"\x1b[97u", {{'a', E::Press}}},
        {"\x1b[97;1:1u", {{'a', E::Press}}},
        {"\x1b[97;1:2u", {{'a', E::Repeat}}},
        {"\x1b[97;1:3u", {{'a', E::Release}}},
        {"\x1b[97;1:2;97u", {{'a', E::Repeat}}},
        // Shift: the text where it comes, else the shifted key, else the capital.
        {"\x1b[97:65;2;65u", {{'A', E::Press}}},
        {"\x1b[97:65;2:3u", {{'A', E::Release}}},
        {"\x1b[97;2u", {{'A', E::Press}}},
        {"\x1b[97;65u", {{'A', E::Press}}}, // Caps Lock
        {"\x1b[49:33;2:2;33u", {{'!', E::Repeat}}},
        // Polish letters come as their text; a letter the page lacks is none.
        {"\x1b[97;1;261u", {{165, E::Press}}},
        {"\x1b[115;1:2;347u", {{152, E::Repeat}}},
        {"\x1b[0;;380u", {{190, E::Press}}},
        {"\x1b[101;1;8364u", {}},
        {"\x1b[43;1;43u", {{'+', E::Press}}},
        {"\x1b[93;1:2;93u", {{']', E::Repeat}}},
        {"\x1b[50;1:2;50u", {{'2', E::Repeat}}},
        // Esc, Enter, Tab and Backspace; Esc needs no wait.
        {"\x1b[27u", {{27, E::Press}}},
        {"\x1b[27;1:3u", {{27, E::Release}}},
        {"\x1b[13u", {{13, E::Press}}},
        {"\x1b[9u", {{9, E::Press}}},
        {"\x1b[127;1:2u", {{8, E::Repeat}}},
        // Ctrl with a letter is its control code: the reader raises Ctrl-C's signal.
        {"\x1b[99;5u", {{3, E::Press}}},
        {"\x1b[122;5:3u", {{26, E::Release}}},
        // Arrows and edit keys, with and without their event.
        {"\x1b[A", {{224, E::Press}, {72, E::Press}}},
        {"\x1b[1;1:2D", {{224, E::Repeat}, {75, E::Repeat}}},
        {"\x1b[1;1:3B", {{224, E::Release}, {80, E::Release}}},
        {"\x1b[1;129C", {{224, E::Press}, {77, E::Press}}}, // Num Lock on
        {"\x1b[3;1:2~", {{224, E::Repeat}, {83, E::Repeat}}},
        {"\x1b[P", {{0, E::Press}, {59, E::Press}}},
        {"\x1b[13;1:3~", {{0, E::Release}, {61, E::Release}}},
        {"\x1b[1;5A", {}}, // Ctrl+Up: no console code, as before
        // The keypad types its characters; its arrows are arrows.
        {"\x1b[57413u", {{'+', E::Press}}},
        {"\x1b[57412;1:2u", {{'-', E::Repeat}}},
        {"\x1b[57414u", {{13, E::Press}}},
        {"\x1b[57419;1:3u", {{224, E::Release}, {72, E::Release}}},
        // Modifier and lock keys on their own are no key.
        {"\x1b[57441u\x1b[57441;2:3u\x1b[57358u", {}},
        // The answers to the start-up queries are no key either.
        {"\x1b[?0u\x1b[?62;22c", {}},
        {"\x1b[?31u", {}},
        // A key that came in the legacy form is a press.
        {"a\x1b[97;1:2u", {{'a', E::Press}, {'a', E::Repeat}}},
    };
    for (const Case &c : cases) {
        platform::KeyDecoder d("UTF-8");
        d.setProtocol(true);
        std::deque<TimedKey> out;
        for (const char *p = c.bytes; *p; ++p)
            d.add(static_cast<unsigned char>(*p), 7, out);
        std::vector<std::pair<int, E>> got;
        for (const TimedKey &k : out) {
            got.emplace_back(k.code, k.event);
            EXPECT_EQ(k.timeMs, 7) << c.bytes;
        }
        EXPECT_EQ(got, c.keys) << ::testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(d.deadline(), -1) << "nothing waits after " << c.bytes;
    }
}

TEST(KeyDecoder, TerminalRepliesAreRecorded) {
    struct Case {
        const char *bytes;
        int flags;
        bool attributes;
    } cases[] = {
        {"\x1b[?62;22c", -1, true},        // answers only the attributes: no protocol
        {"\x1b[?0u\x1b[?62;22c", 0, true}, // a protocol terminal, no flags yet
        {"\x1b[?31u", 31, false},
        {"x\x1b[?1u", 1, false},
        {"\x1b[?6c", -1, true}, // the Linux console
    };
    for (const Case &c : cases) {
        platform::KeyDecoder d;
        std::deque<TimedKey> out;
        for (const char *p = c.bytes; *p; ++p)
            d.add(static_cast<unsigned char>(*p), 0, out);
        EXPECT_EQ(d.replies().keyboardFlags, c.flags) << c.bytes;
        EXPECT_EQ(d.replies().attributes, c.attributes) << c.bytes;
        d.clearReplies();
        EXPECT_EQ(d.replies().keyboardFlags, -1);
    }
}

// Without the protocol, the same key again sooner than a hand can press it
// twice is the terminal repeating it; two presses 120 ms apart are two.
TEST(KeyDecoder, RepeatsGuessedFromArrivalTimes) {
    using E = platform::KeyEvent;
    const int g = platform::kRepeatGapMs;
    EXPECT_LT(g, 120);
    EXPECT_GT(g, 45); // terminals repeat every 25-40 ms, a little late at times
    struct Case {
        const char *what;
        std::vector<std::pair<std::int64_t, std::string>> bytes;
        std::vector<E> events; // one per code
    } cases[] = {
        {"a held: first repeat after 500 ms, then every 33 ms",
         {{0, "a"}, {500, "a"}, {533, "a"}, {566, "a"}},
         {E::Press, E::Press, E::RepeatUndo, E::RepeatGuess}},
        {"two presses 120 ms apart", {{0, "a"}, {120, "a"}}, {E::Press, E::Press}},
        {"just under the gap", {{0, "a"}, {g - 1, "a"}}, {E::Press, E::RepeatGuess}},
        {"at the gap", {{0, "a"}, {g, "a"}}, {E::Press, E::Press}},
        {"another key between", {{0, "a"}, {20, "s"}, {40, "a"}}, {E::Press, E::Press, E::Press}},
        {"an arrow held",
         {{0, "\x1b[A"}, {30, "\x1b[A"}},
         {E::Press, E::Press, E::RepeatGuess, E::RepeatGuess}},
        {"a held Polish letter", {{0, "\xc4\x85"}, {30, "\xc4\x85"}}, {E::Press, E::RepeatGuess}},
    };
    for (const Case &c : cases) {
        for (bool protocol : {false, true}) {
            platform::KeyDecoder d("UTF-8");
            d.setProtocol(protocol);
            std::deque<TimedKey> out;
            for (const auto &[t, bytes] : c.bytes)
                for (unsigned char b : bytes)
                    d.add(b, t, out);
            std::vector<E> got;
            got.reserve(out.size());
            for (const TimedKey &k : out)
                got.push_back(k.event);
            // With the protocol the terminal says what repeats; nothing is guessed.
            std::vector<E> want = c.events;
            if (protocol)
                want.assign(want.size(), E::Press);
            EXPECT_EQ(got, want) << c.what << (protocol ? ", with the protocol" : "");
        }
    }
}
