// Where a recorded note starts and ends, as a listener hears it (its pitch:
// audio/pitch/pitch.h; its loudness: tools/loudness.h).
#pragma once

#include <vector>

namespace testing_support {

// Milliseconds from the first sample to the first sample whose magnitude
// reaches thresholdDb below the signal's peak.
double leadingSilenceMs(const std::vector<float> &x, int rate, double thresholdDb);

// The level (RMS) of x between two times in milliseconds, in dB below its peak
// sample; a silent stretch gives -200.
double levelBelowPeakDb(const std::vector<float> &x, int rate, double fromMs, double toMs);

} // namespace testing_support
