// The output's wait for the MIDI node of its own cycle and for the program
// to play what came, on a clock of the test's: each pause advances it 20 µs
// and may let the node or the program act.
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>

#include "sys/mix_gate.h"

using platform::MixGate;

namespace {

std::int64_t gNow = 0;
int gPauses = 0;
std::function<void(int)> gOnPause; // told the pause's number, from 1

std::int64_t fakeNow() {
    return gNow;
}

void fakePause() {
    gNow += 20'000;
    ++gPauses;
    if (gOnPause)
        gOnPause(gPauses);
}

class Gate : public ::testing::Test {
  protected:
    void SetUp() override {
        gNow = 5'000'000;
        gPauses = 0;
        gOnPause = nullptr;
    }
    // The output's cycle at position: whether its mix takes the cycle's notes.
    bool mix(std::uint64_t position) { return gate.awaitMidi(position, fakeNow, fakePause); }
    MixGate gate;
};

} // namespace

// Without a MIDI node in the output's cycles nothing is waited for: before
// its first cycle, or on another driver's clock; once it stops, its next
// cycle is waited for to the bound only once.
TEST_F(Gate, AnOutputAloneNeverWaits) {
    EXPECT_FALSE(mix(256));
    EXPECT_FALSE(mix(512));
    gate.midiCycleDone(7); // another driver's position
    EXPECT_FALSE(mix(768));
    EXPECT_EQ(gPauses, 0);
    gate.midiCycleDone(768);
    gate.midiCycleDone(1024);
    EXPECT_TRUE(mix(1024));
    EXPECT_EQ(gPauses, 0);
    // The node's last cycle was 1024: it stopped.
    const std::int64_t from = gNow;
    EXPECT_FALSE(mix(1280));
    EXPECT_GE(gNow - from, MixGate::kWaitNs);
    gPauses = 0;
    EXPECT_FALSE(mix(1536));
    EXPECT_FALSE(mix(1792));
    EXPECT_EQ(gPauses, 0);
}

// In step, the mix waits for the node's cycle and for the program to act on
// every note the cycle posted, and no longer.
TEST_F(Gate, TheMixWaitsForTheNodeAndTheProgram) {
    gate.midiCycleDone(0);
    mix(0);
    // Cycle 256: the node finishes at the third pause, having posted two
    // notes; the program plays them by the sixth.
    gOnPause = [&](int n) {
        if (n == 3) {
            gate.posted();
            gate.posted();
            gate.midiCycleDone(256);
        }
        if (n == 6)
            gate.settled(2);
    };
    EXPECT_TRUE(mix(256));
    EXPECT_EQ(gPauses, 6);
    // Cycle 512: the node is done before the output, nothing new came.
    gPauses = 0;
    gOnPause = nullptr;
    gate.midiCycleDone(512);
    EXPECT_TRUE(mix(512));
    EXPECT_EQ(gPauses, 0);
}

// A program that does not come to the notes (busy, or in a restart's wait)
// holds the mix only up to the bound; the notes are heard a cycle later.
TEST_F(Gate, AProgramThatDoesNotComeHoldsTheMixOnlyToTheBound) {
    gate.midiCycleDone(0);
    mix(0);
    gate.posted();
    gate.midiCycleDone(256);
    const std::int64_t from = gNow;
    EXPECT_FALSE(mix(256));
    EXPECT_GE(gNow - from, MixGate::kWaitNs);
    EXPECT_LT(gNow - from, MixGate::kWaitNs + 20'000);
    // The node keeps its step, but a busy program is not waited for again
    // until it has played what it was not waited for; then the mix waits
    // for it as before.
    gate.posted();
    gate.midiCycleDone(512);
    gPauses = 0;
    EXPECT_FALSE(mix(512));
    EXPECT_EQ(gPauses, 0);
    gate.settled(2);
    gate.midiCycleDone(768);
    EXPECT_TRUE(mix(768));
    gate.posted();
    gate.midiCycleDone(1024);
    gOnPause = [&](int n) {
        if (n == 4)
            gate.settled(3);
    };
    EXPECT_TRUE(mix(1024));
    EXPECT_EQ(gPauses, 4);
}
