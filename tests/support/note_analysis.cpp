/*
 * Timing and level measures on a mono sample vector, each taken relative to the vector's own peak
 * magnitude.
 */
#include "support/note_analysis.h"

#include <algorithm>
#include <cmath>

namespace testing_support {

double leadingSilenceMs(const std::vector<float> &x, int rate, double thresholdDb) {
    float peak = 0;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    // A thresholdDb of -20 gives a tenth of the peak; an all-zero or empty x gives a threshold of
    // 0, so the scan stops at once and returns 0.
    const float threshold = peak * static_cast<float>(std::pow(10.0, thresholdDb / 20));
    std::size_t i = 0;
    while (i < x.size() && std::fabs(x[i]) < threshold)
        ++i;
    return 1000.0 * i / rate;
}

double levelBelowPeakDb(const std::vector<float> &x, int rate, double fromMs, double toMs) {
    float peak = 0;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    const auto at = [&](double ms) {
        // Times become sample indices clamped to the range 0 to size, so out-of-range times are
        // cut.
        return std::min(x.size(), static_cast<std::size_t>(std::max(0.0, ms) * rate / 1000));
    };
    double sum = 0;
    const std::size_t from = at(fromMs), to = at(toMs);
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    if (to <= from || sum <= 0 || peak <= 0)
        return -200;
    return 20 * std::log10(std::sqrt(sum / (to - from)) / peak);
}

} // namespace testing_support
