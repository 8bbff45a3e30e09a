// MIDI bytes into events: every field within MIDI's range, a note on never
// of velocity 0, each channel's pedal turning down and up in turn, each
// event no later than the byte that finished it and none earlier than the
// one before; and realtime bytes between any two bytes change nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/check.h"
#include "midi/midi_parser.h"

namespace {

using platform::MidiEvent;

std::vector<MidiEvent> parse(const std::uint8_t *data, std::size_t size, bool clocks) {
    platform::MidiParser p;
    std::vector<MidiEvent> out;
    for (std::size_t i = 0; i < size; ++i) {
        if (clocks)
            FUZZ_CHECK(!p.add(0xF8 + data[i] % 8, static_cast<std::int64_t>(i)));
        if (auto e = p.add(data[i], static_cast<std::int64_t>(i))) {
            FUZZ_CHECK(e->timeMs <= static_cast<std::int64_t>(i));
            out.push_back(*e);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::vector<MidiEvent> events = parse(data, size, false);
    bool down[16] = {};
    std::int64_t last = 0;
    for (const MidiEvent &e : events) {
        FUZZ_CHECK(e.channel >= 0 && e.channel <= 15);
        FUZZ_CHECK(e.note >= 0 && e.note <= 127 && e.value >= 0 && e.value <= 127);
        FUZZ_CHECK(e.kind != MidiEvent::Kind::SourcesChanged && e.sources.empty());
        FUZZ_CHECK(e.kind != MidiEvent::Kind::NoteOn || e.value > 0);
        if (e.kind == MidiEvent::Kind::Pedal) {
            FUZZ_CHECK(e.pedalDown() != down[e.channel]);
            down[e.channel] = e.pedalDown();
        }
        FUZZ_CHECK(e.timeMs >= last);
        last = e.timeMs;
    }
    FUZZ_CHECK(parse(data, size, true) == events);
    return 0;
}
