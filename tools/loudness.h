// The loudness of a struck note, as the demo bank is balanced by it and its
// tests measure it: the K-weighted mean square of ITU-R BS.1770 over the first
// 400 ms of the note (its "momentary" window, placed at the strike), in LUFS.
// K-weighting is a high shelf of +4 dB above 1.7 kHz, where the ear is most
// sensitive, and a high-pass at 38 Hz, below which it hears little; so a bass
// note is not made loud by a fundamental that nobody hears.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace loudness {

// A second-order section, direct form I, in double precision.
struct Section {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double operator()(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// BS.1770's two filters, designed for any sample rate from their analogue
// prototypes (the standard tabulates them for 48 kHz only).
inline Section shelf(int rate) {
    const double pi = 3.14159265358979323846;
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(pi * f0 / rate), vh = std::pow(10.0, gainDb / 20);
    const double vb = std::pow(vh, 0.4996667741545416), a0 = 1 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
}

inline Section highPass(int rate) {
    const double pi = 3.14159265358979323846;
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(pi * f0 / rate), a0 = 1 + k / q + k * k;
    return {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
}

// Loudness of the first 400 ms of a mono signal, in LUFS (a full-scale 1 kHz
// sine reads about -3); a silent or empty signal reads -200.
inline double momentaryLufs(const std::vector<float> &x, int rate) {
    Section a = shelf(rate), b = highPass(rate);
    const std::size_t n = std::min(x.size(), static_cast<std::size_t>(0.4 * rate));
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double y = b(a(x[i]));
        sum += y * y;
    }
    // Always over the whole window, so that a note shorter than it is not
    // made louder than it sounds.
    const double meanSquare = sum / (0.4 * rate);
    return meanSquare > 0 ? -0.691 + 10 * std::log10(meanSquare) : -200;
}

} // namespace loudness
