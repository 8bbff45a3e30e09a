// The byte parser every MIDI backend feeds: a table of byte streams, each
// byte arriving at the time of its index, and the events they must give.
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "midi/midi_parser.h"
#include "support/midi_print.h"

namespace {

using platform::MidiEvent;
using K = MidiEvent::Kind;

// The expected events, in the field order kind, channel, note, value, time, and an empty source
// list. A pedal has no note, and the all-offs have neither note nor value.
MidiEvent on(int ch, int note, int vel, std::int64_t t) {
    return {K::NoteOn, ch, note, vel, t, {}};
}
MidiEvent off(int ch, int note, int vel, std::int64_t t) {
    return {K::NoteOff, ch, note, vel, t, {}};
}
MidiEvent pedal(int ch, int value, std::int64_t t) {
    return {K::Pedal, ch, 0, value, t, {}};
}
MidiEvent notesOff(int ch, std::int64_t t) {
    return {K::AllNotesOff, ch, 0, 0, t, {}};
}
MidiEvent soundsOff(int ch, std::int64_t t) {
    return {K::AllSoundsOff, ch, 0, 0, t, {}};
}

// A fresh parser for each stream, so no running status or SysEx state carries over from one case
// to the next. Each byte's index is its time, so an event's time is the index of its message's
// first byte. In {0x90, 60, 100, 0x80, 60, 64}, the note off begins at index 3. Bytes for which
// add returns nothing are only consumed.
std::vector<MidiEvent> parse(const std::vector<unsigned char> &bytes) {
    platform::MidiParser p;
    std::vector<MidiEvent> got;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (auto e = p.add(bytes[i], static_cast<std::int64_t>(i)))
            got.push_back(*e);
    return got;
}

// Under running status a message begins at its first data byte. In {0x90, 60, 100, 64, 80, 60, 0},
// the second note on is at 3, and the note off at 5, by velocity 0. The pedal is reported only
// when it crosses 64: in the down-at-64 case, 64 gives down at 0, 127 nothing, 63 up at 6, 0
// nothing, and 127 down at 12.
TEST(MidiParser, BytesBecomeEventsAtTheTimeTheirMessageBegan) {
    // One case: a label for the failure message, the bytes in arrival order, and exactly the
    // events they must give. An empty list means every byte must be consumed silently.
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
        std::vector<MidiEvent> events;
    } cases[] = {
        {"note on and note off with its release velocity",
         {0x90, 60, 100, 0x80, 60, 64},
         {on(0, 60, 100, 0), off(0, 60, 64, 3)}},
        {"note on of velocity 0 is a note off", {0x93, 62, 0}, {off(3, 62, 0, 0)}},
        {"velocity 1 is still a note on", {0x90, 62, 1}, {on(0, 62, 1, 0)}},
        {"channel 16", {0x9F, 36, 127}, {on(15, 36, 127, 0)}},
        {"running status: a message begins with its first data byte",
         {0x90, 60, 100, 64, 80, 60, 0},
         {on(0, 60, 100, 0), on(0, 64, 80, 3), off(0, 60, 0, 5)}},
        {"realtime bytes between status and data and between data bytes",
         {0x90, 0xF8, 60, 0xFE, 100, 0xFA, 0xFF, 62, 0xFC, 90},
         {on(0, 60, 100, 0), on(0, 62, 90, 7)}},
        {"SysEx skipped up to F7; data after it has no status",
         {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 60, 100, 0x90, 60, 100},
         {on(0, 60, 100, 8)}},
        {"SysEx with realtime inside",
         {0xF0, 0x01, 0xF8, 0x02, 0xF7, 0x90, 61, 1},
         {on(0, 61, 1, 5)}},
        {"SysEx ended by a status byte", {0xF0, 0x01, 0x02, 0x90, 60, 100}, {on(0, 60, 100, 3)}},
        {"song position skipped with its two data bytes",
         {0xF2, 60, 100, 0x90, 60, 100},
         {on(0, 60, 100, 3)}},
        {"a system common message ends running status",
         {0x90, 60, 100, 0xF1, 0x10, 64, 100, 0xF3, 5, 0x90, 67, 50},
         {on(0, 60, 100, 0), on(0, 67, 50, 9)}},
        {"tune request and an undefined status: their data are out of place",
         {0xF6, 60, 100, 0xF4, 61, 0xF5, 62, 0xF7, 63, 0x80, 60, 0},
         {off(0, 60, 0, 9)}},
        {"data bytes before any status dropped", {60, 100, 0x90, 60, 100}, {on(0, 60, 100, 2)}},
        {"a message cut short by the next status", {0x90, 60, 0x80, 60, 0}, {off(0, 60, 0, 2)}},
        {"one data byte: program change and channel pressure, with running status",
         {0xC0, 5, 6, 0xD1, 40, 41, 0x90, 60, 100},
         {on(0, 60, 100, 6)}},
        {"pitch bend, aftertouch and other controllers pass",
         {0xE0, 0, 64, 0xA0, 60, 10, 0xB0, 7, 100, 0xB0, 1, 64},
         {}},
        {"the pedal down at 64, up below, each turn once",
         {0xB0, 64, 64, 0xB0, 64, 127, 0xB0, 64, 63, 0xB0, 64, 0, 0xB0, 64, 127},
         {pedal(0, 64, 0), pedal(0, 63, 6), pedal(0, 127, 12)}},
        {"a continuous pedal's stream of values, by running status",
         {0xB0, 64, 10, 64, 70, 64, 90, 64, 127, 64, 40, 64, 0},
         {pedal(0, 70, 3), pedal(0, 40, 9)}},
        {"each channel its own pedal",
         {0xB0, 64, 127, 0xB1, 64, 127, 0xB0, 64, 0},
         {pedal(0, 127, 0), pedal(1, 127, 3), pedal(0, 0, 6)}},
        {"all notes off and all sounds off",
         {0xB2, 123, 0, 0xB2, 120, 0},
         {notesOff(2, 0), soundsOff(2, 3)}},
    };
    // The parsed events must equal the case's list in count, order and every field, times
    // included.
    for (const Case &c : cases)
        EXPECT_EQ(parse(c.bytes), c.events) << c.what;
}

} // namespace
