// Held keys, as terminals send them, heard through OpenAL Soft's wave output:
// a terminal with the kitty keyboard protocol (press, repeat and release
// reported) and one without it (the terminal's auto-repeat as more bytes).
// Real time: every time is taken relative to the first onset heard.
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/screens.h"
#include "support/wav.h"

using testing_support::Session;
using testing_support::Studio;

namespace {

constexpr int kRate = testing_support::kWaveRate;
constexpr double kSlackMs = testing_support::kWaveLandingMs + testing_support::kWakeMs + 2;
const char kPush[] = "\x1b[>31u";
const char kPop[] = "\x1b[<u";

std::string kitty(int code, int event = 1) {
    return "\x1b[" + std::to_string(code) + (event == 1 ? "" : ";1:" + std::to_string(event)) + "u";
}

// What a key sends: with the protocol its press, repeat or release; without
// it the character, repeats included, and nothing when it is let go.
std::string keyBytes(bool protocol, char key, int event = 1) {
    if (protocol)
        return kitty(key == '\x1b' ? 27 : key, event);
    return event == 3 ? "" : std::string(1, key);
}

// One press of key: the press and, with the protocol, its release after it.
std::string tap(bool protocol, char key) {
    return keyBytes(protocol, key) + keyBytes(protocol, key, 3);
}

// A held, then b: a pressed at 0, repeated from 500 ms every 33 ms for two
// seconds in all, let go, then b pressed at 2100 ms, then Esc.
constexpr double kSecondKeyMs = 2100;
std::vector<std::pair<double, std::string>> heldPlan(bool protocol) {
    std::vector<std::pair<double, std::string>> keys = {{0, keyBytes(protocol, 'a')}};
    for (double t = 500; t < 2000; t += 33)
        keys.push_back({t, keyBytes(protocol, 'a', 2)});
    keys.push_back({2010, keyBytes(protocol, 'a', 3)});
    keys.push_back({kSecondKeyMs, tap(protocol, 'b')});
    keys.push_back({2600, tap(protocol, '\x1b')});
    return keys;
}

struct Bank {
    std::vector<float> a = testing_support::chirp(300, 1200, 800, kRate, 0.4f);
    std::vector<float> b = testing_support::chirp(1500, 3000, 150, kRate, 0.4f);
    std::vector<float> head() const { return {a.begin(), a.begin() + kRate / 25}; }
    void into(const Studio &d) const {
        d.sound("a.wav", a);
        d.sound("b.wav", b);
        d.write("Keys.tdf", "2 a.wav a 0 b.wav b 0");
        d.write("Levels.tdf", testing_support::kOneLevel);
        d.write("Confing.tdf", testing_support::kConfingLoud);
    }
};

// A program on a terminal that answers as asked: output on the terminal too.
std::map<std::string, std::string> env(const Studio &d) {
    std::map<std::string, std::string> e = d.env();
    e["TERM"] = "xterm-256color";
    e["LANG"] = "C.UTF-8";
    return e;
}

Session::Answers answers(bool protocol) {
    return protocol ? Session::Answers::Kitty : Session::Answers::Legacy;
}

// Every push of our flags is popped, the last before the user's screen comes back.
void expectPoppedAtTheEnd(const std::string &terminal) {
    std::size_t pushes = 0, pops = 0;
    for (std::size_t p = 0; (p = terminal.find(kPush, p)) != std::string::npos; ++p)
        ++pushes;
    for (std::size_t p = 0; (p = terminal.find(kPop, p)) != std::string::npos; ++p)
        ++pops;
    EXPECT_GT(pushes, 0u);
    EXPECT_EQ(pushes, pops);
    std::size_t lastPop = terminal.rfind(kPop);
    EXPECT_GT(lastPop, terminal.rfind(kPush));
    EXPECT_LT(lastPop, terminal.rfind("\x1b[?1049l")) << "popped on the screen that pushed it";
}

// The bank in a studio, and the program started on a terminal that answers
// as one with or without the protocol.
struct Player {
    explicit Player(bool protocol) {
        bank.into(d);
        s = std::make_unique<Session>(d.path(), env(d), true);
        s->answer(answers(protocol));
    }
    Studio d;
    Bank bank;
    std::unique_ptr<Session> s;
};

} // namespace

TEST(KeysE2E, AHeldKeyIsOneNoteAndTheNextKeyIsHeardAtOnce) {
    for (bool protocol : {true, false}) {
        SCOPED_TRACE(protocol ? "kitty keyboard protocol" : "no protocol");
        Player run(protocol);
        Session &s = *run.s;
        ASSERT_NE(s.waitFor(testing_support::kMainMenuEndOnTerminal), std::string::npos) << s.out();
        s.type("1\n");
        ASSERT_NE(s.waitFor(testing_support::kOneLevelShownOnTerminal), std::string::npos)
            << s.out();
        std::vector<double> sent = s.typeAt(heldPlan(protocol));
        ASSERT_NE(s.waitFor(testing_support::kMainMenuEndOnTerminal,
                            s.out().find(testing_support::kOneLevelShownOnTerminal)),
                  std::string::npos);
        s.type("0\n");
        ASSERT_EQ(s.finish(), 0);
        if (protocol)
            expectPoppedAtTheEnd(s.out());
        else
            EXPECT_EQ(s.out().find(kPush), std::string::npos);

        std::vector<float> out = run.d.captured();
        std::vector<double> as = testing_support::occurrences(out, run.bank.head(), kRate, 0.8);
        std::vector<double> bs = testing_support::occurrences(out, run.bank.b, kRate, 0.8);
        // Without the protocol the first repeat, 500 ms on, comes as a press; the
        // repeat 33 ms after it takes it back, unless a busy machine delays it
        // past 50 ms.
        ASSERT_GE(as.size(), 1u);
        EXPECT_LE(as.size(), protocol ? 1u : 2u);
        ASSERT_EQ(bs.size(), 1u);
        double bSent = sent[sent.size() - 2] - sent[0];
        EXPECT_NEAR(bs[0] - as[0], bSent, kSlackMs) << "b is heard as promptly as alone";
        std::printf("held key, %s: %zu a heard, b %.1f ms after its key (from the first a)\n",
                    protocol ? "protocol" : "no protocol", as.size(), bs[0] - as[0] - bSent);
    }
}

TEST(KeysE2E, AHeldKeyIsRecordedOnceWithThePausePlayed) {
    for (bool protocol : {true, false}) {
        SCOPED_TRACE(protocol ? "kitty keyboard protocol" : "no protocol");
        Player run(protocol);
        Session &s = *run.s;
        ASSERT_NE(s.waitFor(testing_support::kMainMenuEndOnTerminal), std::string::npos) << s.out();
        s.type("4\n");
        ASSERT_NE(s.waitFor("z kreatora"), std::string::npos) << s.out();
        s.type(tap(protocol, 'k'));
        ASSERT_NE(s.waitFor("gotowy do grania"), std::string::npos) << s.out();
        s.type(tap(protocol, 'k'));
        ASSERT_NE(s.waitFor(testing_support::kOneLevelShownOnTerminal), std::string::npos);
        s.typeAt(heldPlan(protocol));
        ASSERT_NE(s.waitFor("(Bez spacji): "), std::string::npos) << s.out();
        s.type("melodia Test\n2026\n");
        ASSERT_NE(s.waitFor("Zapisano!"), std::string::npos) << s.out();
        s.type(tap(protocol, 'k'));
        ASSERT_NE(s.waitFor(testing_support::kMainMenuEndOnTerminal, s.out().find("Zapisano!")),
                  std::string::npos);
        s.type("0\n");
        ASSERT_EQ(s.finish(), 0);

        // The name and the title hold only what was typed.
        std::istringstream song(run.d.read("melodia.tsf"));
        std::string title, year;
        int n = 0;
        song >> title >> year >> n;
        EXPECT_EQ(title, "Test");
        EXPECT_EQ(year, "2026");
        ASSERT_GE(n, 2);
        EXPECT_LE(n, protocol ? 2 : 3); // as above: 3 only on a busy machine
        std::vector<std::string> names(n);
        std::vector<long> pauses(n);
        for (int i = 0; i < n; ++i)
            song >> names[i] >> pauses[i];
        EXPECT_EQ(names.front(), "a.wav");
        EXPECT_EQ(names.back(), "b.wav");
        long untilB = 0;
        for (int i = 0; i + 1 < n; ++i)
            untilB += pauses[i];
        // Keys are stamped as they reach the terminal: the pause is the one played.
        EXPECT_NEAR(untilB, kSecondKeyMs, 30);
        std::printf("held key recorded, %s: %d notes, %ld ms until b\n",
                    protocol ? "protocol" : "no protocol", n, untilB);
    }
}

TEST(KeysE2E, EscStopsASongAndTheClosingWaitTakesAFreshKey) {
    Studio d;
    Bank bank;
    bank.into(d);
    d.write("song.tsf", "T 2026 3 a.wav 100 a.wav 5000 b.wav 100 ");
    Session s(d.path(), env(d), true);
    s.answer(Session::Answers::Kitty);
    ASSERT_NE(s.waitFor(testing_support::kMainMenuEndOnTerminal), std::string::npos) << s.out();
    s.type("3\n");
    ASSERT_NE(s.waitFor("Podaj nazw\xc4\x99 pliku: "), std::string::npos);
    s.type("song\n");
    ASSERT_NE(s.waitFor("utw\xc3\xb3r pt. T!"), std::string::npos) << s.out();
    s.type(tap(true, 'k'));
    std::size_t playing = s.waitFor("Granie d\xc5\xbawi\xc4\x99ku nr 0!");
    ASSERT_NE(playing, std::string::npos) << s.out();
    s.typeAt({{300, tap(true, '\x1b')}});
    std::size_t end = s.waitFor(testing_support::kSongEndOnTerminal, playing, 2000);
    ASSERT_NE(end, std::string::npos) << "Esc ends the song before its 5 s pause";
    // The Esc and its release are used up: the closing wait waits.
    EXPECT_EQ(s.waitFor(testing_support::kMainMenuEndOnTerminal, end, 300), std::string::npos);
    s.type(tap(true, 'k'));
    ASSERT_NE(s.waitFor(testing_support::kMainMenuEndOnTerminal, end), std::string::npos);
    s.type("0\n");
    ASSERT_EQ(s.finish(), 0);
    std::vector<float> out = d.captured();
    EXPECT_TRUE(testing_support::occurrences(out, bank.b, kRate, 0.8).empty())
        << "the note after the stop is never played";
    expectPoppedAtTheEnd(s.out());
}

// The protocol is popped at every end: a signal, and Ctrl-C, which the
// protocol sends as a key, still interrupts.
TEST(KeysE2E, EveryEndPopsTheKeyboardProtocol) {
    for (bool ctrlC : {true, false}) {
        SCOPED_TRACE(ctrlC ? "Ctrl-C" : "SIGTERM");
        Studio d;
        Bank().into(d);
        Session s(d.path(), env(d), true);
        s.answer(Session::Answers::Kitty);
        ASSERT_NE(s.waitFor(testing_support::kMainMenuEndOnTerminal), std::string::npos) << s.out();
        s.type("1\n");
        ASSERT_NE(s.waitFor(testing_support::kOneLevelShownOnTerminal), std::string::npos)
            << s.out();
        if (ctrlC)
            s.type("\x1b[99;5u");
        else
            s.terminate();
        EXPECT_EQ(s.finish(), 128 + (ctrlC ? SIGINT : SIGTERM));
        expectPoppedAtTheEnd(s.out());
        EXPECT_EQ(s.terminal().c_lflag & (ICANON | ECHO),
                  s.terminalBefore().c_lflag & (ICANON | ECHO));
    }
}
