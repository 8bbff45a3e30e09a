// Events another thread posts to the key queue (MIDI notes): where they
// come out, where they are passed over, and that a post ends a wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

#include "keys/keycodes.h"
#include "keys/keypump.h"
#include "keys/keyqueue.h"
#include "sys/mix_gate.h"

namespace {

using platform::KeyEvent;
using platform::TimedKey;

TimedKey note(KeyEvent event, int n, int velocity, std::int64_t t) {
    TimedKey k{kod::kMidiNuta, t, event};
    k.note = static_cast<unsigned char>(n);
    k.velocity = static_cast<unsigned char>(velocity);
    k.channel = 2;
    return k;
}

// The test's keys, each once; nothing once they are all taken.
class Keys {
  public:
    explicit Keys(std::vector<TimedKey> keys) : keys_(std::move(keys)) {
        platform::setKeySource([this](std::int64_t) -> std::optional<TimedKey> {
            if (next_ == keys_.size())
                return std::nullopt;
            return keys_[next_++];
        });
    }
    ~Keys() { platform::setKeySource({}); }

  private:
    std::vector<TimedKey> keys_;
    std::size_t next_ = 0;
};

// What a mode that plays listens to, while it listens.
class Listening {
  public:
    Listening() { platform::listenMidi(true); }
    ~Listening() { platform::listenMidi(false); }
};

TEST(KeyQueuePost, ModesGetMidiEventsNoteOffsTooAndMenusPassThemOver) {
    Listening mode;
    Keys keys({{'a', 1}, {'a', 2, KeyEvent::Release}, {'b', 3}});
    const TimedKey on = note(KeyEvent::Press, 60, 100, 4), off = note(KeyEvent::Release, 60, 0, 5);
    platform::postKey(on);
    platform::postKey(off);
    // Posted before the first read: they come first, in order, each whole.
    EXPECT_EQ(platform::readKeyEvent(-1), on);
    EXPECT_EQ(platform::readKeyEvent(-1), off);
    EXPECT_EQ(platform::readKeyEvent(-1)->code, 'a');
    EXPECT_EQ(platform::readKeyEvent(-1)->code, 'b') << "a key let go is still passed over";

    Keys menu({{'x', 10}, {'y', 11}});
    platform::postKey(note(KeyEvent::Press, 61, 90, 9));
    platform::postKey({kod::kMidiZrodla, 9});
    EXPECT_EQ(platform::readKey(), 'x');
    EXPECT_TRUE(platform::pendingKeys().empty());
    EXPECT_EQ(platform::readKey(), 'y');
}

// Played while no mode listens (a menu, a prompt): gone, and a mode that
// starts then does not hear it; what waits when it stops listening goes too.
TEST(KeyQueuePost, NothingPlayedWhileNoModeListensSoundsLater) {
    Keys keys({{'a', 1}, {'b', 2}});
    platform::postKey(note(KeyEvent::Press, 60, 100, 1));
    {
        Listening mode;
        EXPECT_EQ(platform::readKeyEvent(-1)->code, 'a');
        platform::postKey(note(KeyEvent::Press, 62, 100, 2));
        platform::postKey(note(KeyEvent::Release, 62, 0, 3));
    }
    Listening again;
    EXPECT_EQ(platform::readKeyEvent(-1)->code, 'b');
    EXPECT_EQ(platform::readKeyEvent(0), std::nullopt);
}

TEST(KeyQueuePost, MidiEventsAreNoPartOfATypedLine) {
    Keys none({});
    platform::pendingKeys() = {{'o', 1},
                               note(KeyEvent::Press, 60, 100, 2),
                               {'k', 3},
                               note(KeyEvent::Release, 60, 0, 4),
                               {kod::kMidiPedal, 5},
                               {13, 6}};
    platform::TypedAhead typed = platform::takeTypedAhead(4);
    EXPECT_EQ(typed.text, "ok\n");
    EXPECT_TRUE(typed.complete);
    EXPECT_TRUE(platform::pendingKeys().empty());
}

// A wait on the terminal's key pump ends when another thread posts, though
// the terminal sends nothing.
TEST(KeyQueuePost, APostFromAnotherThreadEndsAWaitOnTheTerminal) {
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    {
        Listening mode;
        platform::KeyPump pump(p[0], "", {});
        platform::attachKeys(&pump, {});
        const TimedKey pedal{kod::kMidiPedal, 7, KeyEvent::Release};
        std::thread poster([&] {
            usleep(100000); // most likely into the wait: a post that comes first proves less
            for (int n = 60; n < 63; ++n)
                platform::postKey(note(KeyEvent::Press, n, 80, 7));
            platform::postKey(pedal);
        });
        for (int n = 60; n < 63; ++n)
            EXPECT_EQ(platform::readKeyEvent(-1), note(KeyEvent::Press, n, 80, 7));
        EXPECT_EQ(platform::readKeyEvent(-1), pedal);
        poster.join();
        platform::attachKeys(nullptr, {});
    }
    ::close(p[0]);
    ::close(p[1]);
}

} // namespace

namespace {

std::int64_t gNow = 0;
std::int64_t fakeNow() {
    return gNow;
}
void fakePause() {
    gNow += 20'000;
}

} // namespace

// The output's mix waits for the MIDI events a cycle posted until the mode
// has acted on them: taken, and the next read begun; events dropped (no mode
// listens, or it stops listening) hold nothing.
TEST(KeyQueuePost, TheMixWaitsUntilTheModeHasActedOnTheCyclesEvents) {
    platform::MixGate &gate = platform::mixGate();
    std::uint64_t cycle = 1'000'000'000; // as the driver's clock names cycles
    auto next = [&] {
        gate.midiCycleDone(cycle);
        cycle += 5'333'333;
    };
    auto mixTakesAll = [&] { return gate.awaitMidi(cycle - 5'333'333, fakeNow, fakePause); };
    Keys keys({});
    next();
    mixTakesAll(); // the output in step with the node
    {
        Listening mode;
        platform::postKey(note(KeyEvent::Release, 60, 0, 1));
        platform::postKey(note(KeyEvent::Press, 60, 90, 2));
        next();
        EXPECT_FALSE(mixTakesAll()) << "nothing was read yet";
        next();
        platform::readKeyEvent(-1);
        platform::readKeyEvent(-1);
        EXPECT_FALSE(mixTakesAll()) << "the note-on is taken, not yet played";
        next();
        EXPECT_FALSE(platform::readKeyEvent(0)); // the next read: both were acted on
        EXPECT_TRUE(mixTakesAll());
        platform::postKey(note(KeyEvent::Press, 62, 90, 3));
    } // the mode stops listening before it took the note
    next();
    EXPECT_TRUE(mixTakesAll());
    platform::postKey(note(KeyEvent::Press, 64, 90, 4)); // in a menu
    next();
    EXPECT_TRUE(mixTakesAll());
}
