#include "sys/mix_gate.h"

#include <ctime>

#include "sys/io.h"

namespace platform {

void MixGate::midiCycleDone(std::uint64_t cycle) {
    donePosted_.store(posted_.load(std::memory_order_acquire), std::memory_order_release);
    doneCycle_.store(cycle, std::memory_order_release);
}

bool MixGate::awaitMidi(std::uint64_t cycle, std::int64_t (*nowNs)(), void (*pause)()) {
    // The MIDI node runs in the output's cycles when it finished the last
    // one (or already this one); a node that stopped (no keyboard linked) or
    // runs on another driver's clock is not waited for.
    const std::uint64_t lastDone = doneCycle_.load(std::memory_order_acquire);
    const bool inStep = lastCycle_ != kNone && (lastDone == lastCycle_ || lastDone == cycle);
    lastCycle_ = cycle;
    // A program that did not come in time is busy: it is not waited for
    // again until it has acted on what it was not waited for.
    if (!inStep || settled_.load(std::memory_order_acquire) < behind_)
        return false;
    const std::int64_t until = nowNs() + kWaitNs;
    for (;;) {
        // The node's posts are seen before its cycle.
        const bool done = doneCycle_.load(std::memory_order_acquire) == cycle;
        const std::uint64_t due = donePosted_.load(std::memory_order_acquire);
        if (done && settled_.load(std::memory_order_acquire) >= due)
            return true;
        if (nowNs() >= until) {
            if (done)
                behind_ = due;
            return false;
        }
        pause();
    }
}

namespace {

void pauseBriefly() {
    const timespec t{0, 20'000};
    nanosleep(&t, nullptr);
}

} // namespace

bool MixGate::awaitMidi(std::uint64_t cycle) {
    return awaitMidi(cycle, monotonicNs, pauseBriefly);
}

MixGate &mixGate() {
    static MixGate gate;
    return gate;
}

} // namespace platform
