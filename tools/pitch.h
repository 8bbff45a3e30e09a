// The pitch of a recorded note, found from its partials: the demo bank is
// tuned by it and its tests measure it.
//
// A string's partials run sharp of the harmonic series, more the stiffer it
// is: partial k lies at k * f0 * sqrt(1 + B k^2). The pitch heard, and the one
// a tuner reads, is that of partial 1, even where (as in a piano's bass)
// partial 1 itself is weak: it follows from the fit through the others.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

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

inline double cents(double hz, double referenceHz) {
    return 1200 * std::log2(hz / referenceHz);
}

namespace detail {

constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kFftSize = std::size_t{1} << 18;
// The partials a fit takes: none weaker than this below the strongest.
constexpr double kPartialFloorDb = -60;
constexpr int kMaxPartials = 40;

inline void fft(std::vector<std::complex<double>> &a) {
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

// Magnitudes in dB of x from fromS for at most lengthS, Hann-windowed.
inline std::vector<double> spectrumDb(const std::vector<float> &x, int rate, double fromS,
                                      double lengthS) {
    const std::size_t from = std::min(x.size(), static_cast<std::size_t>(fromS * rate));
    const std::size_t n =
        std::min({x.size() - from, static_cast<std::size_t>(lengthS * rate), kFftSize});
    std::vector<std::complex<double>> a(kFftSize);
    for (std::size_t i = 0; i < n; ++i)
        a[i] = x[from + i] * (0.5 - 0.5 * std::cos(2 * kPi * (i + 0.5) / n));
    fft(a);
    std::vector<double> db(kFftSize / 2);
    for (std::size_t i = 0; i < db.size(); ++i)
        db[i] = 20 * std::log10(std::abs(a[i]) + 1e-30);
    return db;
}

class Fitter {
  public:
    Fitter(std::vector<double> db, int rate) : db_(std::move(db)), rate_(rate) {}

    double hzOf(double bin) const { return bin * rate_ / kFftSize; }
    double binOf(double hz) const { return hz * kFftSize / rate_; }

    // The strongest bin in [loHz, hiHz], if it is a peak and not the rising
    // edge of one outside; its frequency refined by a parabola.
    std::optional<std::pair<double, double>> peak(double loHz, double hiHz) const {
        std::size_t lo = static_cast<std::size_t>(std::max(1.0, std::ceil(binOf(loHz))));
        std::size_t hi = std::min(db_.size() - 2, static_cast<std::size_t>(binOf(hiHz)));
        if (lo >= hi)
            return std::nullopt;
        std::size_t best = lo;
        for (std::size_t i = lo; i <= hi; ++i)
            if (db_[i] > db_[best])
                best = i;
        if (best == lo || best == hi)
            return std::nullopt;
        double a = db_[best - 1], b = db_[best], c = db_[best + 1];
        double p = 0.5 * (a - c) / (a - 2 * b + c);
        return std::pair{hzOf(best + p), b - 0.25 * (a - c) * p};
    }

    double maxDb(double loHz, double hiHz) const {
        std::size_t lo = static_cast<std::size_t>(std::max(0.0, binOf(loHz)));
        std::size_t hi = std::min(db_.size() - 1, static_cast<std::size_t>(binOf(hiHz)));
        double best = -400;
        for (std::size_t i = lo; i <= hi; ++i)
            best = std::max(best, db_[i]);
        return best;
    }

  private:
    std::vector<double> db_;
    int rate_;
};

inline double predict(double f0, double b, int k) {
    return k * f0 * std::sqrt(1 + b * k * k);
}

// Weighted least squares through (hz / k)^2 = f0^2 + f0^2 B k^2, a straight
// line in k^2; each partial weighs as its amplitude, so that the partials
// that carry the note carry the fit. With one partial, or a fit that bends
// the wrong way, the partials are taken as harmonic.
inline void refit(Fit &fit) {
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, plain = 0;
    for (const Partial &p : fit.partials) {
        double w = std::pow(10.0, p.db / 20), x = p.k * p.k, y = (p.hz / p.k) * (p.hz / p.k);
        sw += w, sx += w * x, sy += w * y, sxx += w * x * x, sxy += w * x * y;
        plain += w * p.hz / p.k;
    }
    const double det = sw * sxx - sx * sx;
    if (fit.partials.size() >= 2 && det > 0) {
        const double slope = (sw * sxy - sx * sy) / det, intercept = (sy - slope * sx) / sw;
        if (slope >= 0 && intercept > 0) {
            fit.f0 = std::sqrt(intercept), fit.b = slope / intercept;
            return;
        }
    }
    fit.f0 = plain / sw, fit.b = 0;
}

} // namespace detail

// Fits the partials of a note of about nominalHz (within a semitone either
// side) in x from 30 ms to at most 2 s, over a Hann window zero-padded to
// 2^18 points (0.17 Hz a bin at 44.1 kHz): first the pair (f0, B) whose
// partials stand highest above the floor in sum, then each partial's own peak
// where that pair puts it, refined by a parabola through the log magnitudes,
// and the fit through them. Empty if no partial stands above the floor.
inline std::optional<Fit> measure(const std::vector<float> &x, int rate, double nominalHz) {
    detail::Fitter spectrum(detail::spectrumDb(x, rate, 0.03, 2.0), rate);
    const double top = 0.45 * rate;
    const double floorDb = spectrum.maxDb(15, top) + detail::kPartialFloorDb;
    // How far a partial stands above the floor where (f0, B) puts it: a
    // window of 0.3% (5 cents) or two bins either side.
    const auto salience = [&](double hz) {
        double half = std::max(0.003 * hz, 2.0 * rate / detail::kFftSize);
        return std::max(0.0, spectrum.maxDb(hz - half, hz + half) - floorDb);
    };
    // First the pair (f0, B) whose partials stand highest in sum, f0 within
    // a semitone of the note, B from 0 to 0.05 in steps of a fifth of its
    // order of magnitude: no single stray peak can draw it. f0 in steps of 5
    // cents (each within the window of one), then of one cent about the best.
    Fit fit;
    std::vector<double> bs = {0};
    for (double b = 1e-5; b <= 0.05; b *= std::pow(10.0, 0.2))
        bs.push_back(b);
    const auto search = [&](int fromCents, int toCents, int step) {
        double bestScore = -1;
        int bestCents = fromCents;
        for (int c = fromCents; c <= toCents; c += step) {
            const double f0 = nominalHz * std::pow(2.0, c / 1200.0);
            for (double b : bs) {
                double score = 0;
                for (int k = 1; k <= detail::kMaxPartials && detail::predict(f0, b, k) < top; ++k)
                    score += salience(detail::predict(f0, b, k));
                if (score > bestScore)
                    bestScore = score, bestCents = c, fit.f0 = f0, fit.b = b;
            }
        }
        return bestCents;
    };
    const int coarse = search(-100, 100, 5);
    search(coarse - 4, coarse + 4, 1);
    // Then each partial's own peak where that fit puts it, and the fit
    // through them; twice, as the grid's B may be a step off.
    double strongest = -400;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<Partial> found;
        for (int k = 1; k <= detail::kMaxPartials; ++k) {
            const double expected = detail::predict(fit.f0, fit.b, k);
            if (expected > top)
                break;
            const double half =
                std::min(0.3 * fit.f0, std::max(0.01 * expected, 4.0 * rate / detail::kFftSize));
            auto p = spectrum.peak(expected - half, expected + half);
            if (p && p->second > floorDb)
                found.push_back({k, p->first, p->second});
        }
        if (found.empty())
            return std::nullopt;
        strongest = -400;
        for (const Partial &p : found)
            strongest = std::max(strongest, p.db);
        for (Partial &p : found)
            p.db -= strongest;
        fit.partials = std::move(found);
        detail::refit(fit);
    }
    fit.pitchHz = detail::predict(fit.f0, fit.b, 1);
    fit.octaveBelowDb = spectrum.maxDb(0.495 * fit.pitchHz, 0.505 * fit.pitchHz) - strongest;
    return fit;
}

} // namespace pitch
