#include "audio/envelope.h"

#include <algorithm>
#include <cmath>

namespace audiere {
namespace {

constexpr double kPi = 3.14159265358979323846;
// A damper felt takes the same share of a string's energy in every cycle, so
// the level falls by the same number of dB every millisecond: an exponential,
// which the ear hears as an even fade (a straight line in amplitude would
// linger, then drop). It reaches -80 dB at the end, and is shifted down by
// that last 1/10000 so that it ends at 0 exactly, with no step.
constexpr double kDamperDepth = 9.210340371976184; // ln(10^4)

} // namespace

float fadeGain(Fade fade, std::int64_t t, std::int64_t n) {
    if (t <= 0)
        return 1.0f;
    if (t >= n)
        return 0.0f;
    const double x = static_cast<double>(t) / static_cast<double>(n);
    if (fade == Fade::Quick) {
        // Half a cosine: no corner at either end, where a straight ramp's
        // corners would be heard as a faint tick of their own.
        return static_cast<float>(0.5 + 0.5 * std::cos(kPi * x));
    }
    const double floor = std::exp(-kDamperDepth);
    return static_cast<float>((std::exp(-kDamperDepth * x) - floor) / (1 - floor));
}

int fadeStep(int rate) {
    return std::max(1, rate / 1000);
}

std::int64_t fadeFrames(int ms, int rate) {
    return std::max<std::int64_t>(fadeStep(rate),
                                  (static_cast<std::int64_t>(ms) * rate + 500) / 1000);
}

} // namespace audiere
