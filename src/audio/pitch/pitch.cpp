#include "audio/pitch/pitch.h"

#include <algorithm>
#include <cmath>

#include "audio/pitch/series.h"

namespace pitch {

double cents(double hz, double referenceHz) {
    return 1200 * std::log2(hz / referenceHz);
}

double noteOf(double hz) {
    return 69 + 12 * std::log2(hz / 440.0);
}

Spectrum noteSpectrum(const std::vector<float> &x, int rate) {
    return Spectrum(x, rate, 0.03, 2.0);
}

namespace detail {

double predict(double f0, double b, int k) {
    return k * f0 * std::sqrt(1 + b * k * k);
}

std::vector<double> inharmonicities() {
    std::vector<double> bs = {0};
    for (double b = 1e-5; b <= 0.05; b *= std::pow(10.0, 0.2))
        bs.push_back(b);
    return bs;
}

double floorDb(const Spectrum &spectrum) {
    return spectrum.maxDb(15, 0.45 * spectrum.rate()) + kPartialFloorDb;
}

double salience(const Spectrum &spectrum, double floor, double hz) {
    const double half = std::max(0.003 * hz, 2.0 * spectrum.rate() / kFftSize);
    return std::max(0.0, spectrum.maxDb(hz - half, hz + half) - floor);
}

namespace {

// Weighted least squares through (hz / k)^2 = f0^2 + f0^2 B k^2, a straight
// line in k^2; each partial weighs as its amplitude, so that the partials
// that carry the note carry the fit. With one partial, or a fit that bends
// the wrong way, the partials are taken as harmonic.
void refit(Fit &fit) {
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

} // namespace

bool partialsOf(const Spectrum &spectrum, Fit &fit) {
    const int rate = spectrum.rate();
    const double top = 0.45 * rate, floor = floorDb(spectrum);
    // Each partial's own peak where the fit puts it, and the fit through
    // them; twice, as the grid's B may be a step off.
    double strongest = -400;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<Partial> found;
        for (int k = 1; k <= kMaxPartials; ++k) {
            const double expected = predict(fit.f0, fit.b, k);
            if (expected > top)
                break;
            const double half =
                std::min(0.3 * fit.f0, std::max(0.01 * expected, 4.0 * rate / kFftSize));
            auto p = spectrum.peak(expected - half, expected + half);
            if (p && p->second > floor)
                found.push_back({k, p->first, p->second});
        }
        if (found.empty())
            return false;
        strongest = -400;
        for (const Partial &p : found)
            strongest = std::max(strongest, p.db);
        for (Partial &p : found)
            p.db -= strongest;
        fit.partials = std::move(found);
        refit(fit);
    }
    fit.pitchHz = predict(fit.f0, fit.b, 1);
    fit.octaveBelowDb = spectrum.maxDb(0.495 * fit.pitchHz, 0.505 * fit.pitchHz) - strongest;
    return true;
}

} // namespace detail

// First the pair (f0, B) whose partials stand highest above the floor in sum,
// f0 within a semitone of the note, B from 0 to 0.05 in steps of a fifth of
// its order of magnitude: no single stray peak can draw it. f0 in steps of 5
// cents (each within the window of one), then of one cent about the best.
// Then each partial's own peak, refined by a parabola through the log
// magnitudes, and the fit through them.
std::optional<Fit> measure(const Spectrum &spectrum, double nominalHz) {
    using namespace detail;
    const double top = 0.45 * spectrum.rate(), floor = floorDb(spectrum);
    const std::vector<double> bs = inharmonicities();
    Fit fit;
    const auto search = [&](int fromCents, int toCents, int step) {
        double bestScore = -1;
        int bestCents = fromCents;
        for (int c = fromCents; c <= toCents; c += step) {
            const double f0 = nominalHz * std::pow(2.0, c / 1200.0);
            for (double b : bs) {
                double score = 0;
                for (int k = 1; k <= kMaxPartials && predict(f0, b, k) < top; ++k)
                    score += salience(spectrum, floor, predict(f0, b, k));
                if (score > bestScore)
                    bestScore = score, bestCents = c, fit.f0 = f0, fit.b = b;
            }
        }
        return bestCents;
    };
    const int coarse = search(-100, 100, 5);
    search(coarse - 4, coarse + 4, 1);
    if (!partialsOf(spectrum, fit))
        return std::nullopt;
    return fit;
}

std::optional<Fit> measure(const std::vector<float> &x, int rate, double nominalHz) {
    return measure(noteSpectrum(x, rate), nominalHz);
}

} // namespace pitch
