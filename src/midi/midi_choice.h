// Which MIDI input listens, as BRZDEKOMAT_MIDI says: one backend at a time,
// so that a keyboard never sounds twice through two paths.
#pragma once

#include <string>

namespace platform {

enum class MidiChoice {
    Auto,     // PipeWire when its server answers, else the ALSA sequencer
    PipeWire, // only PipeWire; no server: no MIDI
    Alsa,     // only the ALSA sequencer
    Off,      // no MIDI input at all
};

// From the variable's value (null or empty: unset). Any other value than
// "pipewire", "alsa" and "off" is the automatic choice, and warning gets the
// line that says so, in Polish; otherwise warning is left empty.
MidiChoice chooseMidi(const char *value, std::string &warning);

// The same, from the environment.
MidiChoice midiFromEnvironment(std::string &warning);

} // namespace platform
