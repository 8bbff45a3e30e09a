/*
 * Opens one MIDI backend and routes its events: openMidiInput keeps the first backend of the
 * choice that opens, deliver serializes each event and records source names for sources(), and
 * openMidiKeys turns events into keys through midiKey and posts them to the key queue.
 */
#include "midi/midi_input.h"

#include <algorithm>

#include "keys/keycodes.h"
#include "keys/keyqueue.h"

namespace platform {

std::vector<std::string> MidiInput::sources() const {
    std::lock_guard<std::mutex> l(namesLock_);
    return names_;
}

void MidiInput::deliver(const MidiEvent &e) {
    // Held across both the name update and the sink, so events reach sink_ in one order even when
    // they come from several backend threads.
    std::lock_guard<std::mutex> one(delivering_);
    if (e.kind == MidiEvent::Kind::SourcesChanged) {
        std::lock_guard<std::mutex> l(namesLock_);
        names_ = e.sources;
    }
    sink_(e);
}

std::vector<const MidiBackend *> midiBackends(MidiChoice choice) {
    switch (choice) {
    case MidiChoice::Auto:
        return {&kPipewireMidi, &kAlsaMidi};
    case MidiChoice::PipeWire:
        return {&kPipewireMidi};
    case MidiChoice::Alsa:
        return {&kAlsaMidi};
    case MidiChoice::Off:
        break;
    }
    return {};
}

std::unique_ptr<MidiInput> openMidiInput(MidiChoice choice, MidiSink sink) {
    std::unique_ptr<MidiInput> input(new MidiInput);
    input->sink_ = std::move(sink);
    MidiInput *in = input.get();
    for (const MidiBackend *b : midiBackends(choice)) {
        // The lambda keeps a raw pointer, which stays valid because connection_ is declared last
        // and so is destroyed first, stopping its threads before sink_ and the locks go.
        input->connection_ = b->open([in](const MidiEvent &e) { in->deliver(e); });
        if (input->connection_) {
            input->backend_ = b->name;
            return input;
        }
    }
    // No backend opened: input, with no connection, is freed on return.
    return nullptr;
}

TimedKey midiKey(const MidiEvent &e) {
    TimedKey k{kod::kMidiNuta, e.timeMs};
    k.channel = static_cast<unsigned char>(e.channel);
    k.note = static_cast<unsigned char>(e.note);
    k.velocity = static_cast<unsigned char>(e.value);
    switch (e.kind) {
    case MidiEvent::Kind::NoteOn:
        break;
    case MidiEvent::Kind::NoteOff:
        k.event = KeyEvent::Release;
        break;
    case MidiEvent::Kind::Pedal:
        k.code = kod::kMidiPedal;
        k.event = e.pedalDown() ? KeyEvent::Press : KeyEvent::Release;
        break;
    case MidiEvent::Kind::AllNotesOff:
        k.code = kod::kMidiKoniecNut;
        break;
    case MidiEvent::Kind::AllSoundsOff:
        k.code = kod::kMidiKoniecDzwiekow;
        break;
    case MidiEvent::Kind::SourcesChanged:
        k.code = kod::kMidiZrodla;
        // Velocity carries only the count of sources, capped at kNajwiecejZrodel; their names come
        // from sources().
        k.velocity = static_cast<unsigned char>(
            std::min<std::size_t>(e.sources.size(), kod::kNajwiecejZrodel));
        break;
    }
    return k;
}

std::unique_ptr<MidiInput> openMidiKeys(MidiChoice choice) {
    return openMidiInput(choice, [](const MidiEvent &e) { postKey(midiKey(e)); });
}

} // namespace platform
