// The spectrum a note's pitch is read from: one stretch of the sound,
// Hann-windowed and zero-padded to 2^18 points, as levels in dB, with the
// strongest bin of any band and the power of any band found at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace pitch {

constexpr std::size_t kFftSize = std::size_t{1} << 18;

class Spectrum {
  public:
    // x from fromS for at most lengthS seconds (and at most kFftSize samples).
    Spectrum(const std::vector<float> &x, int rate, double fromS, double lengthS);

    int rate() const { return rate_; }
    // How many samples the window held: 0 for a sound shorter than fromS.
    std::size_t samples() const { return samples_; }
    double hzOf(double bin) const { return bin * rate_ / kFftSize; }
    double binOf(double hz) const { return hz * kFftSize / rate_; }
    // Half the width of a steady partial's main lobe: two bins of the
    // window's own length.
    double lobeHz() const;

    // The strongest bin in [loHz, hiHz], if it is a peak and not the rising
    // edge of one outside: its frequency refined by a parabola through the
    // log magnitudes, and its level in dB.
    std::optional<std::pair<double, double>> peak(double loHz, double hiHz) const;
    // The level in dB of the strongest bin in [loHz, hiHz], -400 at the least.
    double maxDb(double loHz, double hiHz) const;
    // The power (linear, summed over bins) in [loHz, hiHz].
    double power(double loHz, double hiHz) const;
    // The level of the background at hz: the median bin of its band, a sixth
    // of an octave and at least 25 Hz wide, where a partial's lobe is a few
    // bins among many.
    double backgroundDb(double hz) const;
    // The bins standing out: each the strongest within a lobe either side,
    // standDb above the background and within belowDb of the strongest bin
    // from 20 Hz to the top. Their frequencies.
    std::vector<double> peaks(double standDb, double belowDb) const;

  private:
    // The bins from lo to hi, both in range; empty when lo > hi.
    bool bins(double loHz, double hiHz, std::size_t &lo, std::size_t &hi) const;
    // The first strongest bin in [lo, hi]: a sparse table of the strongest
    // bin of each run of 2^j bins.
    std::size_t strongest(std::size_t lo, std::size_t hi) const;

    int rate_;
    std::size_t samples_ = 0;
    std::vector<double> db_;
    std::vector<double> cumulative_; // power of the bins below each one
    std::vector<std::vector<std::uint32_t>> runs_;
    std::vector<double> bandTopHz_, bandDb_;
};

} // namespace pitch
