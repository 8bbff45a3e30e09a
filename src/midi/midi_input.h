// MIDI input as the program opens it: one backend at a time, chosen as
// BRZDEKOMAT_MIDI says (midi_choice.h), linked by itself to every keyboard
// there is and to each that comes, its events sent to a sink or posted to
// the key queue as keys (keys/keycodes.h names their codes).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "keys/keydecoder.h"
#include "midi/midi_backend.h"
#include "midi/midi_choice.h"
#include "midi/midi_event.h"

namespace platform {

class MidiInput {
  public:
    ~MidiInput() = default;
    MidiInput(const MidiInput &) = delete;
    MidiInput &operator=(const MidiInput &) = delete;

    // The backend that listens: "pipewire" or "alsa".
    const char *backend() const { return backend_; }
    // The names of the sources linked now; safe from any thread.
    std::vector<std::string> sources() const;

  private:
    friend std::unique_ptr<MidiInput> openMidiInput(MidiChoice choice, MidiSink sink);
    MidiInput() = default;
    void deliver(const MidiEvent &e);

    const char *backend_ = "";
    MidiSink sink_;
    std::mutex delivering_; // one event at a time, whichever thread it comes from
    mutable std::mutex namesLock_;
    std::vector<std::string> names_;
    std::unique_ptr<MidiConnection> connection_; // last: it stops before the rest goes
};

// The backends a choice allows, in the order they are tried.
std::vector<const MidiBackend *> midiBackends(MidiChoice choice);

// Listening through the first backend the choice allows that runs here,
// each event sent to sink from the backend's threads, one at a time; null
// when none runs, and then nothing was said and nothing changed.
std::unique_ptr<MidiInput> openMidiInput(MidiChoice choice, MidiSink sink);

// A MIDI event as a key of the key queue.
TimedKey midiKey(const MidiEvent &e);

// openMidiInput, its events posted to the key queue (keys/keyqueue.h),
// where readKeyEvent returns them; the sources' names come from sources().
std::unique_ptr<MidiInput> openMidiKeys(MidiChoice choice);

} // namespace platform
