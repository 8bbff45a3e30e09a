// A song as a Standard MIDI File's notes: each note the note its sound has in
// the bank, on its instrument's channel, with its touch where the song keeps
// it, and what of the song the file cannot hold.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/bank.h"
#include "formats/midifile.h"
#include "formats/songfile.h"

namespace render {

// Channel 10 (counted from 1) is General MIDI's drum kit; the other 15 are
// for instruments with pitches.
constexpr int kKanalPerkusji = 9;
constexpr int kKanalyInstrumentow = 15;
// A note whose velocity the song does not keep plays at full level, as
// velocity 127 does.
constexpr int kDomyslnaSila = 127;

struct UtworMidi {
    std::vector<NutaMidi> nuty;
    std::vector<PedalMidi> pedal; // every change on every channel used
    double koniecMs = 0;          // where the song's last pause ends
    // What cannot be held: the sounds the bank gives no note and the
    // instruments no channel is left for (each named once, in the order the
    // song first plays them), and how many notes of theirs are left out.
    std::vector<std::string> bezNuty, bezKanalu;
    int pominiete = 0;
};

// Sounds and their lengths, as the song's distinct sounds are numbered
// (RozneDzwieki): a length in ms, or -1 when the file does not say. Asked
// only for notes whose length the song does not keep.
using DlugoscDzwieku = std::function<std::int64_t(int dzwiek)>;

// The notes that sound (up to a pause of 9999), at the sums of the pauses.
// Instruments take channels in the order the song first plays them; past
// the 15, one shares the channel of the first with its program. A note's
// length is its key's time where the song keeps it, else its sound's length
// cut at the next start of that sound (which playback restarts); a sound of
// unknown length lasts until that start, or the end of the last pause.
UtworMidi DoMidi(const Utwor &u, const Bank &bank, const DlugoscDzwieku &dlugosc);

} // namespace render
