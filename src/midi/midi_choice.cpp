/*
 * Maps the BRZDEKOMAT_MIDI value to a MidiChoice by exact, case-sensitive match; any value not
 * matched falls back to Auto with a Polish warning, so a mistyped value still gets MIDI.
 */
#include "midi/midi_choice.h"

#include <cstdlib>
#include <cstring>

#include "text/controls.h"

namespace platform {

MidiChoice chooseMidi(const char *value, std::string &warning) {
    // Cleared first, so a recognised or empty value never leaves a warning from an earlier call.
    warning.clear();
    if (!value || !*value)
        return MidiChoice::Auto;
    if (std::strcmp(value, "pipewire") == 0)
        return MidiChoice::PipeWire;
    if (std::strcmp(value, "alsa") == 0)
        return MidiChoice::Alsa;
    if (std::strcmp(value, "off") == 0)
        return MidiChoice::Off;
    // The value comes from anywhere: its control bytes are shown, not obeyed.
    warning = "Nieznana wartość zmiennej BRZDEKOMAT_MIDI: '" + visibleControls(value) +
              "'; MIDI zostanie wybrane samo (PipeWire, a bez niego sekwencer ALSA). Zmienna "
              "przyjmuje wartości pipewire, alsa lub off.";
    return MidiChoice::Auto;
}

MidiChoice midiFromEnvironment(std::string &warning) {
    return chooseMidi(std::getenv("BRZDEKOMAT_MIDI"), warning);
}

} // namespace platform
