// What the measure of a known note and the search for an unknown one share:
// where a series puts its partials, how high they stand, and the fit through
// them. For this folder only.
#pragma once

#include <vector>

#include "audio/pitch/pitch.h"

namespace pitch::detail {

// The partials a fit takes: none weaker than this below the strongest bin.
constexpr double kPartialFloorDb = -60;
constexpr int kMaxPartials = 40;

// Partial k of a string of f0 and inharmonicity b.
double predict(double f0, double b, int k);
// B from 0 to 0.05 in steps of a fifth of its order of magnitude.
std::vector<double> inharmonicities();
// The floor: kPartialFloorDb below the strongest bin from 15 Hz to the top.
double floorDb(const Spectrum &spectrum);
// How far a partial stands above the floor where a series puts it at hz: a
// window of 0.3% (5 cents) or two bins either side.
double salience(const Spectrum &spectrum, double floor, double hz);
// Each partial's own peak about where fit.f0 and fit.b put it, refined by a
// parabola, and (f0, B) fitted through them; false when none stands above
// the floor.
bool partialsOf(const Spectrum &spectrum, Fit &fit);

} // namespace pitch::detail
