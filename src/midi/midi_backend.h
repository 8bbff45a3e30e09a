// A MIDI input backend is one small table of operations, as cmus gives each
// output plugin its ops: its name and how it opens. An open connection
// listens on threads of its own, links itself to every keyboard there is and
// to those that come, and sends each event to the sink; destroying it stops
// all that.
#pragma once

#include <memory>

#include "midi/midi_event.h"

namespace platform {

class MidiConnection {
  public:
    virtual ~MidiConnection() = default;
};

struct MidiBackend {
    const char *name; // as BRZDEKOMAT_MIDI names it
    // Listening, or null where the backend cannot run here (no server, no
    // sequencer); it says nothing either way.
    std::unique_ptr<MidiConnection> (*open)(const MidiSink &sink);
};

extern const MidiBackend kPipewireMidi; // a filter node of PipeWire's
extern const MidiBackend kAlsaMidi;     // a client of the ALSA sequencer

} // namespace platform
