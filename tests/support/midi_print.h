// MIDI events as test failures show them.
#pragma once

#include <ostream>

#include "midi/midi_event.h"

namespace platform {

// Gtest calls PrintTo to show a MidiEvent in its failure messages.
inline void PrintTo(const MidiEvent &e, std::ostream *os) {
    // The array is indexed by the kind's integer value, so its order must follow MidiEvent's
    // kinds.
    static const char *const kKinds[] = {"on",        "off",        "pedal",
                                         "notes-off", "sounds-off", "sources"};
    *os << kKinds[static_cast<int>(e.kind)] << " ch" << e.channel << " note " << e.note << " value "
        << e.value << " @" << e.timeMs;
    // Each source name follows in brackets.
    for (const auto &s : e.sources)
        *os << " [" << s << "]";
}

} // namespace platform
