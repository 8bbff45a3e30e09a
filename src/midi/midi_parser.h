// Turns a MIDI byte stream into events, for every backend alike. No I/O:
// the backend feeds bytes with the time they arrived. Running status,
// realtime bytes (0xF8-0xFF) anywhere, even between a message's data bytes,
// System Exclusive skipped up to 0xF7 or the next status byte, system common
// messages skipped with their data, data bytes with no status dropped.
// Channel messages other than notes, the sustain pedal, all notes off and
// all sounds off are read and passed over.
#pragma once

#include <cstdint>
#include <optional>

#include "midi/midi_event.h"

namespace platform {

class MidiParser {
  public:
    // Feeds one byte that arrived at timeMs; the event it completes, if any,
    // at the time its message began.
    std::optional<MidiEvent> add(unsigned char byte, std::int64_t timeMs);

  private:
    std::optional<MidiEvent> message();

    unsigned char status_ = 0; // the running status of a channel message, 0: none
    unsigned char data_[2] = {0, 0};
    int count_ = 0;      // data bytes of the message so far
    int skip_ = 0;       // data bytes of a system common message left
    bool sysex_ = false; // inside System Exclusive
    bool begun_ = false; // a message has begun at time_
    std::int64_t time_ = 0;
    std::uint16_t pedalDown_ = 0; // a bit per channel, so that a pedal's
                                  // stream of values gives only its turns
};

} // namespace platform
