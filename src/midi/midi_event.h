// What MIDI input delivers: the messages a keyboard plays with, each with
// its channel and the time it arrived, and the set of keyboards linked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct MidiEvent {
    enum class Kind : unsigned char {
        NoteOn,         // note, velocity 1-127 in value
        NoteOff,        // note; also a note on of velocity 0; value: release velocity
        Pedal,          // the sustain pedal (CC64) went down or came up
        AllNotesOff,    // CC123
        AllSoundsOff,   // CC120
        SourcesChanged, // the sources linked changed: sources names them
    };
    Kind kind;
    int channel = 0;         // 0-15
    int note = 0;            // 0-127
    int value = 0;           // the velocity, or the pedal's controller value
    std::int64_t timeMs = 0; // monotonic, as sys/clock.h gives it
    std::vector<std::string> sources;

    // The sustain pedal is down at 64 and above.
    bool pedalDown() const { return value >= 64; }
    bool operator==(const MidiEvent &) const = default;
};

// Where a backend sends its events: from threads of its own, one event at a
// time.
using MidiSink = std::function<void(const MidiEvent &)>;

} // namespace platform
