// The program's MIDI node and its output stream run in the same cycle of the
// sound server's graph, each on a thread of its own, side by side: a note-on
// the MIDI node takes in a cycle is in that cycle's frames only if the
// output mixes after the program has started the note. The gate holds the
// output's mix until then, for a short bounded time, and only while the MIDI
// node runs in the output's own cycles (a keyboard is linked); otherwise the
// note is heard a cycle later, as it was without the gate.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class MixGate {
  public:
    // The longest the output waits in a cycle: a fifth of the program's
    // quantum, so that the server still has the rest of it.
    static constexpr std::int64_t kWaitNs = 1'000'000;

    // The key queue: a MIDI event taken to be played.
    void posted() { posted_.fetch_add(1, std::memory_order_acq_rel); }
    // The key queue: every MIDI event posted so far has been acted on (played,
    // or dropped) when count reaches posted.
    void settled(std::uint64_t count) { settled_.store(count, std::memory_order_release); }
    std::uint64_t postedSoFar() const { return posted_.load(std::memory_order_acquire); }

    // The MIDI node, at the end of its cycle, known by its start on the
    // graph driver's clock (ns): its events are posted.
    void midiCycleDone(std::uint64_t cycle);

    // The output, before it mixes its cycle (known as above): waits
    // while the gate holds it, until nowNs() passes the bound, taking
    // pause() between looks (it must leave the processor to the program's
    // thread). True when the mix may take every note of the cycle.
    bool awaitMidi(std::uint64_t cycle, std::int64_t (*nowNs)(), void (*pause)());
    // As above, on the monotonic clock, pausing 20 µs at a time.
    bool awaitMidi(std::uint64_t cycle);

  private:
    std::atomic<std::uint64_t> posted_{0}, settled_{0};
    // The MIDI node's last cycle done, and what had been posted by then;
    // kNone before its first.
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};
    std::atomic<std::uint64_t> doneCycle_{kNone}, donePosted_{0};
    // The output's own: its last cycle, and what had been posted when the
    // program last did not come in time.
    std::uint64_t lastCycle_ = kNone, behind_ = 0;
};

// The program's one gate.
MixGate &mixGate();

} // namespace platform
