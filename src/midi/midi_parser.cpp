#include "midi/midi_parser.h"

namespace platform {
namespace {

// Data bytes of a channel message: program change and channel pressure
// have one, the others two.
int dataBytes(unsigned char status) {
    unsigned char kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Data bytes of a system common message: MTC quarter frame and song select
// one, song position two; tune request, end of exclusive and the undefined
// ones none.
int commonDataBytes(unsigned char status) {
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    default:
        return 0;
    }
}

constexpr unsigned char kSustain = 64, kAllSoundsOff = 120, kAllNotesOff = 123;

} // namespace

std::optional<MidiEvent> MidiParser::add(unsigned char byte, std::int64_t timeMs) {
    if (byte >= 0xF8)
        return std::nullopt; // realtime: a clock or a reset, between any bytes
    if (byte & 0x80) {
        // Any status ends System Exclusive and an unfinished message.
        sysex_ = false;
        count_ = 0;
        skip_ = 0;
        begun_ = byte < 0xF0;
        time_ = timeMs;
        if (byte < 0xF0) {
            status_ = byte;
        } else {
            status_ = 0; // a system message ends running status
            sysex_ = byte == 0xF0;
            skip_ = commonDataBytes(byte);
        }
        return std::nullopt;
    }
    if (sysex_)
        return std::nullopt;
    if (skip_ > 0) {
        --skip_;
        return std::nullopt;
    }
    if (status_ == 0)
        return std::nullopt; // out of place
    if (!begun_) {
        begun_ = true; // running status: the message begins with its data
        time_ = timeMs;
    }
    data_[count_++] = byte;
    if (count_ < dataBytes(status_))
        return std::nullopt;
    count_ = 0;
    begun_ = false;
    return message();
}

std::optional<MidiEvent> MidiParser::message() {
    const int channel = status_ & 0x0F;
    MidiEvent e{MidiEvent::Kind::NoteOff, channel, data_[0], data_[1], time_, {}};
    switch (status_ & 0xF0) {
    case 0x90:
        if (data_[1] > 0)
            e.kind = MidiEvent::Kind::NoteOn;
        else
            e.value = 0;
        return e;
    case 0x80:
        return e;
    case 0xB0:
        break;
    default:
        return std::nullopt;
    }
    e.note = 0;
    if (data_[0] == kSustain) {
        const std::uint16_t bit = 1u << channel;
        const bool down = data_[1] >= 64;
        if (down == ((pedalDown_ & bit) != 0))
            return std::nullopt; // no turn: a continuous pedal's next value
        pedalDown_ ^= bit;
        e.kind = MidiEvent::Kind::Pedal;
        return e;
    }
    if (data_[0] == kAllNotesOff || data_[0] == kAllSoundsOff) {
        e.kind =
            data_[0] == kAllNotesOff ? MidiEvent::Kind::AllNotesOff : MidiEvent::Kind::AllSoundsOff;
        e.value = 0;
        return e;
    }
    return std::nullopt;
}

} // namespace platform
