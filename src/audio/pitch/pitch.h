// The pitch of a recorded note, found from its partials: the demo bank is
// tuned by it, the render tool names the notes of a user's sounds by it, and
// the tests measure both.
//
// A string's partials run sharp of the harmonic series, more the stiffer it
// is: partial k lies at k * f0 * sqrt(1 + B k^2). The pitch heard, and the one
// a tuner reads, is that of partial 1, even where (as in a piano's bass)
// partial 1 itself is weak: it follows from the fit through the others.
#pragma once

#include <optional>
#include <vector>

#include "audio/pitch/spectrum.h"

namespace pitch {

// One partial of a note: its number k (1 is the fundamental), its frequency
// and its level in dB below the strongest partial found.
struct Partial {
    int k;
    double hz;
    double db;
};

struct Fit {
    double f0 = 0; // of the ideal, limp string
    double b = 0;  // inharmonicity
    double pitchHz = 0;
    std::vector<Partial> partials;
    // The strongest component within 5% of half the pitch, in dB below the
    // strongest partial: a note an octave below the fit has a partial there.
    double octaveBelowDb = 0;
};

double cents(double hz, double referenceHz);
// The MIDI note number of a frequency, with its fraction: 69 is A 440 Hz.
double noteOf(double hz);

// Fits the partials of a note of about nominalHz (within a semitone either
// side) in x from 30 ms to at most 2 s. Empty if no partial stands above the
// floor, 60 dB below the strongest bin.
std::optional<Fit> measure(const std::vector<float> &x, int rate, double nominalHz);
// The same in a spectrum taken as measure takes it.
std::optional<Fit> measure(const Spectrum &spectrum, double nominalHz);
Spectrum noteSpectrum(const std::vector<float> &x, int rate);

// What a sound is, when nothing is known of it.
enum class Kind {
    Note,          // one pitch, fitted
    Silence,       // nothing to hear, or too short to tell (under 80 ms)
    Noise,         // nothing stands far enough above the background
    Glide,         // the pitch slides between the halves of the sound: a drum
    NoFundamental, // partials of no one note: a chord's common series, a drum's modes
    Inharmonic,    // the series holds little of the peaks: a cymbal, a bell
    Chord,         // a second note beside the series
};

// What the kind is decided by, in this order (see search.cpp for why).
struct Finding {
    Kind kind = Kind::Silence;
    Fit fit;                  // the series found; for a note, its pitch
    double standsDb = 0;      // its strongest partial above the background of its band
    double glideCents = 0;    // that partial in the second half of the sound against the first
    bool fundamental = false; // partial 1 stands out, or partial 2 among at least 4
    double seriesShare = 0;   // of the power of the peaks standing out, at the partials
    bool secondNote = false;  // another note among the peaks the series leaves
};

// Finds the pitch of a recorded note (mono) from 20 Hz to 5 kHz (a piano's
// A0 is 27.5 Hz, its C8 4186 Hz), or says why it has none.
Finding find(const std::vector<float> &x, int rate);

} // namespace pitch
