// A Standard MIDI File as a song on a bank: each note the sound the bank
// gives for its pitch on its channel's instrument, the pauses from the
// onsets, the touch from the notes' lengths, velocities and the pedal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/bank.h"
#include "formats/midifile.h"
#include "formats/songfile.h"

namespace render {

// MIDI notes of one pitch that no sound of the bank plays, for one
// instrument (its name), for the drum kit the bank lacks (kBrakPerkusji) or
// for pitched notes where the bank has no pitched instrument
// (kBrakInstrumentu).
struct BrakDzwieku {
    std::string instrument;
    int wysokosc = 0;
    int ile = 0;
};
extern const char kBrakPerkusji[];
extern const char kBrakInstrumentu[];

struct UtworZMidi {
    std::vector<std::string> dzwieki;
    std::vector<std::int64_t> pauzy;
    Dotyk dotyk;
    std::vector<BrakDzwieku> braki; // by instrument as first met, then pitch
    int pominiete = 0;              // notes no sound plays, left out
};

// Channel 10 plays the bank's drum kits (the first that has the note); any
// other channel the instruments whose program is the note's (the first that
// has the note), or, where no instrument has that program, the bank's first
// pitched instrument. Onsets are rounded to whole ms once each, from the
// first note placed; a pause that would come out as 9999 (which ends a
// song) is made 9998 and the next one a millisecond longer, so no note moves
// by more than 1 ms. The last pause runs to the file's end. The pedal is
// down while any channel's is.
UtworZMidi ZMidi(const Midi &midi, const Bank &bank);

// "C#4 (61)": middle C is C4.
std::string NazwaNuty(int wysokosc);

// A song title from a MIDI track name (UTF-8; a byte of no character and a
// character code page 852 lacks become '?'), white space and controls
// written as underscores, as titles are; zapasowy (code page 852) where the
// name is empty.
std::string TytulZMidi(const std::string &nazwa, const std::string &zapasowy);

} // namespace render
