// MIDI events as the key queue carries them: each kind's code, its event,
// and its fields.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "keys/keycodes.h"
#include "midi/midi_input.h"

namespace {

using platform::KeyEvent;
using platform::MidiEvent;
using platform::TimedKey;
using K = MidiEvent::Kind;

// Builds the key midiKey must give. The 42 is the time field, matching the 42 that each MidiEvent
// case carries in the same position. Channel, note and velocity are narrowed to unsigned char, as
// the key stores them.
TimedKey key(int code, KeyEvent event, int channel, int note, int velocity) {
    TimedKey k{code, 42, event};
    k.channel = static_cast<unsigned char>(channel);
    k.note = static_cast<unsigned char>(note);
    k.velocity = static_cast<unsigned char>(velocity);
    return k;
}

// The pedal turns into Press at 127 and Release at 10. SourcesChanged carries how many sources are
// linked in the key's velocity byte: 0 for none, 2 for two.
TEST(MidiKey, EachEventAsItsKey) {
    // 300 names, more than a byte holds. The case expects 255, not the 44 that wrapping 300 would
    // give.
    const std::vector<std::string> many(300, "keyboard");
    struct Case {
        const char *what;
        MidiEvent event;
        TimedKey key;
    } cases[] = {
        {"note on",
         {K::NoteOn, 3, 60, 100, 42, {}},
         key(kod::kMidiNuta, KeyEvent::Press, 3, 60, 100)},
        {"note off",
         {K::NoteOff, 3, 60, 64, 42, {}},
         key(kod::kMidiNuta, KeyEvent::Release, 3, 60, 64)},
        {"pedal down",
         {K::Pedal, 1, 0, 127, 42, {}},
         key(kod::kMidiPedal, KeyEvent::Press, 1, 0, 127)},
        {"pedal up",
         {K::Pedal, 1, 0, 10, 42, {}},
         key(kod::kMidiPedal, KeyEvent::Release, 1, 0, 10)},
        {"all notes off",
         {K::AllNotesOff, 9, 0, 0, 42, {}},
         key(kod::kMidiKoniecNut, KeyEvent::Press, 9, 0, 0)},
        {"all sounds off",
         {K::AllSoundsOff, 9, 0, 0, 42, {}},
         key(kod::kMidiKoniecDzwiekow, KeyEvent::Press, 9, 0, 0)},
        // How many are linked travels with the news, so that a mode that
        // reads it late still knows one went.
        {"no keyboard linked",
         {K::SourcesChanged, 0, 0, 0, 42, {}},
         key(kod::kMidiZrodla, KeyEvent::Press, 0, 0, 0)},
        {"two linked",
         {K::SourcesChanged, 0, 0, 0, 42, {"a", "b"}},
         key(kod::kMidiZrodla, KeyEvent::Press, 0, 0, 2)},
        {"more than a byte holds",
         {K::SourcesChanged, 0, 0, 0, 42, many},
         key(kod::kMidiZrodla, KeyEvent::Press, 0, 0, 255)},
    };
    // Whole keys are compared, every field at once, and the case's label names which one failed.
    for (const Case &c : cases)
        EXPECT_EQ(platform::midiKey(c.event), c.key) << c.what;
}

} // namespace
