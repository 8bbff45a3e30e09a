/*
 * Takes a Hann-windowed, zero-padded FFT of a stretch of samples and keeps each bin's dB level, a
 * running sum of power, a table of the strongest bin over power-of-two runs, and the median level
 * of narrow bands as background. Each query turns a range in Hz into bins through bins() and finds
 * its loudest bin through strongest() in constant time.
 */
#include "audio/pitch/spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace pitch {

namespace {

constexpr double kPi = 3.14159265358979323846;

// In-place radix-2 transform: bit-reversal reordering, then butterflies of doubling length; the
// size must be a power of two.
void fft(std::vector<std::complex<double>> &a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * kPi / len);
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

} // namespace

Spectrum::Spectrum(const std::vector<float> &x, int rate, double fromS, double lengthS)
    : rate_(rate) {
    const std::size_t from = std::min(x.size(), static_cast<std::size_t>(fromS * rate));
    // A start past the end leaves n at 0 and an all-zero spectrum; entries past n stay zero as
    // padding.
    const std::size_t n =
        std::min({x.size() - from, static_cast<std::size_t>(lengthS * rate), kFftSize});
    samples_ = n;
    std::vector<std::complex<double>> a(kFftSize);
    for (std::size_t i = 0; i < n; ++i)
        a[i] = x[from + i] * (0.5 - 0.5 * std::cos(2 * kPi * (i + 0.5) / n));
    fft(a);
    db_.resize(kFftSize / 2);
    cumulative_.resize(db_.size() + 1);
    for (std::size_t i = 0; i < db_.size(); ++i) {
        // The 1e-30 keeps an empty bin finite, at -600 dB.
        db_[i] = 20 * std::log10(std::abs(a[i]) + 1e-30);
        // Prefix sums of power: bins lo to hi hold cumulative_[hi + 1] - cumulative_[lo].
        cumulative_[i + 1] = cumulative_[i] + std::norm(a[i]);
    }
    std::vector<std::uint32_t> run(db_.size());
    for (std::size_t i = 0; i < run.size(); ++i)
        run[i] = static_cast<std::uint32_t>(i);
    runs_.push_back(std::move(run));
    // runs_[L][i] is the strongest of bins i to i + 2^L - 1, built from two halves of level L - 1;
    // ties keep the lower bin.
    for (std::size_t width = 2; width <= db_.size(); width *= 2) {
        const std::vector<std::uint32_t> &half = runs_.back();
        std::vector<std::uint32_t> next(db_.size() - width + 1);
        for (std::size_t i = 0; i < next.size(); ++i) {
            const std::uint32_t a = half[i], b = half[i + width / 2];
            next[i] = db_[b] > db_[a] ? b : a;
        }
        runs_.push_back(std::move(next));
    }
    // Bands a sixth of an octave wide but at least 25 Hz, so the first runs from 20 to 45 Hz; each
    // band's median bin is its background.
    for (double lo = 20; lo < 0.45 * rate;) {
        const double hi = std::max(lo * std::pow(2.0, 1 / 6.0), lo + 25);
        std::size_t a = 0, b = 0;
        if (bins(lo, hi, a, b)) {
            std::vector<double> band(db_.begin() + a, db_.begin() + b + 1);
            std::nth_element(band.begin(), band.begin() + band.size() / 2, band.end());
            bandTopHz_.push_back(hi);
            bandDb_.push_back(band[band.size() / 2]);
        }
        lo = hi;
    }
}

double Spectrum::lobeHz() const {
    // Width of the Hann main lobe: 2400 samples at 48 kHz give 40 Hz.
    return samples_ ? 2.0 * rate_ / static_cast<double>(samples_) : 0;
}

bool Spectrum::bins(double loHz, double hiHz, std::size_t &lo, std::size_t &hi) const {
    if (!(hiHz >= 0) || !(loHz <= hzOf(db_.size() - 1)))
        return false;
    lo = static_cast<std::size_t>(std::max(0.0, binOf(loHz)));
    hi = std::min(db_.size() - 1, static_cast<std::size_t>(binOf(hiHz)));
    return lo <= hi;
}

std::size_t Spectrum::strongest(std::size_t lo, std::size_t hi) const {
    std::size_t level = 0;
    // level is the largest with 2^level not above the width, so two overlapping runs cover the
    // range: bins 10 to 14 use 10..13 and 11..14.
    while ((std::size_t{2} << level) <= hi - lo + 1)
        ++level;
    const std::uint32_t a = runs_[level][lo], b = runs_[level][hi + 1 - (std::size_t{1} << level)];
    return db_[b] > db_[a] ? b : a;
}

std::optional<std::pair<double, double>> Spectrum::peak(double loHz, double hiHz) const {
    // Kept off the first and last bin so that best has a neighbour on each side.
    std::size_t lo = static_cast<std::size_t>(std::max(1.0, std::ceil(binOf(loHz))));
    std::size_t hi = std::min(db_.size() - 2, static_cast<std::size_t>(binOf(hiHz)));
    if (lo >= hi)
        return std::nullopt;
    const std::size_t best = strongest(lo, hi);
    // A maximum on the range's edge may be the flank of a peak outside it.
    if (best == lo || best == hi)
        return std::nullopt;
    double a = db_[best - 1], b = db_[best], c = db_[best + 1];
    // Vertex of the parabola through the three dB levels, as an offset from best; the next line
    // gives its height.
    double p = 0.5 * (a - c) / (a - 2 * b + c);
    return std::pair{hzOf(best + p), b - 0.25 * (a - c) * p};
}

double Spectrum::maxDb(double loHz, double hiHz) const {
    std::size_t lo = 0, hi = 0;
    return bins(loHz, hiHz, lo, hi) ? std::max(-400.0, db_[strongest(lo, hi)]) : -400;
}

double Spectrum::power(double loHz, double hiHz) const {
    std::size_t lo = 0, hi = 0;
    return bins(loHz, hiHz, lo, hi) ? cumulative_[hi + 1] - cumulative_[lo] : 0;
}

double Spectrum::backgroundDb(double hz) const {
    // The first band whose top reaches hz; above the last band, that band's level, and -400 when
    // there are no bands.
    const auto band = std::lower_bound(bandTopHz_.begin(), bandTopHz_.end(), hz);
    if (band == bandTopHz_.end())
        return bandDb_.empty() ? -400 : bandDb_.back();
    return bandDb_[band - bandTopHz_.begin()];
}

std::vector<double> Spectrum::peaks(double standDb, double belowDb) const {
    std::vector<double> found;
    std::size_t lo = 0, hi = 0;
    if (!bins(20, 0.45 * rate_, lo, hi))
        return found;
    // Bins more than belowDb under the loudest one are skipped.
    const double least = db_[strongest(lo, hi)] - belowDb;
    const std::size_t lobe = std::max<std::size_t>(2, static_cast<std::size_t>(binOf(lobeHz())));
    for (std::size_t i = lo; i <= hi; ++i) {
        // A peak must be the strongest bin within a lobe (at least two bins) either side and stand
        // standDb above its band's background.
        if (db_[i] < least ||
            strongest(i < lobe ? 0 : i - lobe, std::min(i + lobe, db_.size() - 1)) != i)
            continue;
        if (db_[i] >= backgroundDb(hzOf(i)) + standDb)
            found.push_back(hzOf(i));
    }
    return found;
}

} // namespace pitch
