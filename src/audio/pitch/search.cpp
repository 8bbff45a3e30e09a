// The pitch of a note nothing is known of: the series of partials that best
// explains the peaks standing out of the sound's spectrum, measured as a
// note of that pitch is; then the checks that tell a note from noise, a drum
// and a chord.
#include <algorithm>
#include <cmath>

#include "audio/pitch/pitch.h"
#include "audio/pitch/series.h"

namespace pitch {

namespace {

using namespace detail;

constexpr double kLowestHz = 20, kHighestHz = 5000;
// The shortest stretch a pitch is read from, past the first 30 ms, and the
// level no sample of a silent one reaches (the step of 16-bit samples).
constexpr double kShortestS = 0.05;
constexpr float kQuietest = 1.0f / 32768;
// A peak stands out kStandDb above the background of its band; see score().
constexpr double kStandDb = 15, kCountsDb = 10, kMissCost = 10;
// A note has its strongest peak among its first kPartialOf partials.
constexpr int kPartialOf = 12;
// The stiffest string the search supposes: enough to find a note's partials
// (a piano's middle strings), too little to bend a series onto stray peaks;
// the note is then measured with any.
constexpr double kRoughestB = 0.002;
constexpr double kNeighbourDb = 20;
// See multiple().
constexpr double kOffShare = 0.03;
// A note's strongest partial stands at least kToneDb above the background;
// noise has nothing that does.
constexpr double kToneDb = 35;
// A note's strongest partial moves less than this between the halves of the
// sound (a piano's unison strings beat: up to 11 cents); a drum's falls by
// half a semitone or more as its head settles.
constexpr double kGlideCents = 30;
// Of the power in peaks standing out, a note's partials hold at least this.
constexpr double kSeriesShare = 1.0 / 3;
// See explains() and hasSecondNote().
constexpr double kOnSeries = 0.006, kSatellite = 0.02;
constexpr double kSecondNoteDb = 30, kPartnerDb = 20, kSecondNoteTolerance = 0.005, kClear = 0.03;

// The level of partial k of a series (the strongest bin within 0.3% or two
// bins of where the series puts it) above what it must pass to count: the
// background of its band by kCountsDb, and the floor of the whole spectrum.
// Not positive for a partial that is not there.
double heard(const Spectrum &spectrum, double floor, double f0, double b, int k) {
    const double hz = predict(f0, b, k);
    const double half = std::max(0.003 * hz, 2.0 * spectrum.rate() / kFftSize);
    return spectrum.maxDb(hz - half, hz + half) -
           std::max(spectrum.backgroundDb(hz) + kCountsDb, floor);
}

int partialCount(const Spectrum &spectrum, double f0, double b) {
    int k = 0;
    while (k < kMaxPartials && predict(f0, b, k + 1) < 0.45 * spectrum.rate())
        ++k;
    return k;
}

// How well a series (f0, B) explains the spectrum: each partial heard adds
// how far it stands above what it must pass, and each one missing below the
// last one heard costs kMissCost. A note's partials run from the first with
// few gaps; a series f0 / m misses every partial between, and one stretched
// to meet a few stray peaks misses the partials below them. The partials
// above the last one heard cost nothing: a high note has few.
double score(const Spectrum &spectrum, double floor, double f0, double b) {
    double total = 0;
    int missing = 0;
    for (int k = 1, n = partialCount(spectrum, f0, b); k <= n; ++k) {
        if (const double above = heard(spectrum, floor, f0, b, k); above > 0) {
            total += above - missing * kMissCost;
            missing = 0;
        } else {
            ++missing;
        }
    }
    return total;
}

// A series whose partials off every m-th hold less than kOffShare of the
// power of those heard is the series of a note m times higher, whose
// partials those are: the others are stray peaks, a piano's knock.
int multiple(const Spectrum &spectrum, double floor, double f0, double b) {
    const int n = partialCount(spectrum, f0, b);
    std::vector<double> power(n + 1, 0);
    double all = 0;
    for (int k = 1; k <= n; ++k)
        if (const double above = heard(spectrum, floor, f0, b, k); above > 0)
            all += power[k] = std::pow(10.0, (above + floor) / 10);
    for (int m = 2; m <= n && f0 * m <= kHighestHz; ++m) {
        double off = 0;
        for (int k = 1; k <= n; ++k)
            if (k % m)
                off += power[k];
        if (off < kOffShare * all)
            return m;
    }
    return 1;
}

// Partial n of a series, above the first, is the strongest only where one
// of its neighbours is within kNeighbourDb: a note's partials rise and fall
// together (the piano's bass: within 13 dB), while a lone peak taken for a
// high partial of a low series stands alone.
bool neighboured(const Spectrum &spectrum, double f0, double b, int n) {
    const auto level = [&](int k) {
        const double hz = predict(f0, b, k);
        const double half = std::max(0.003 * hz, 2.0 * spectrum.rate() / kFftSize);
        return spectrum.maxDb(hz - half, hz + half);
    };
    return std::max(level(n - 1), level(n + 1)) >= level(n) - kNeighbourDb;
}

double levelDb(const Spectrum &spectrum, double hz) {
    return spectrum.maxDb(hz, hz);
}

double loudest(const Spectrum &spectrum, const std::vector<double> &peaks) {
    double hz = 0;
    for (double p : peaks)
        if (!hz || levelDb(spectrum, p) > levelDb(spectrum, hz))
            hz = p;
    return hz;
}

// The pitch of the series that explains the spectrum best, among those that
// put one of their first kPartialOf partials on the strongest peak standing
// out (the piano's bass has its strongest partial at the 3rd to the 8th), so
// that no series is drawn together from stray peaks alone; then of the note
// m times higher, if that one holds its power.
std::optional<double> roughPitch(const Spectrum &spectrum, const std::vector<double> &peaks) {
    const double floor = floorDb(spectrum), peak = loudest(spectrum, peaks);
    double best = 0, bestF0 = 0, bestB = 0;
    for (int n = 1; peak && n <= kPartialOf; ++n)
        for (double b : inharmonicities()) {
            const double f0 = peak / (n * std::sqrt(1 + b * n * n));
            if (f0 < kLowestHz || f0 > kHighestHz || b > kRoughestB ||
                (n > 1 && !neighboured(spectrum, f0, b, n)))
                continue;
            if (const double s = score(spectrum, floor, f0, b); s > best)
                best = s, bestF0 = f0, bestB = b;
        }
    if (best <= 0)
        return std::nullopt;
    for (int m = multiple(spectrum, floor, bestF0, bestB); m > 1;
         m = multiple(spectrum, floor, bestF0, bestB))
        bestF0 *= m, bestB *= m * m;
    return predict(bestF0, bestB, 1);
}

double standsDb(const Spectrum &spectrum, double hz) {
    return levelDb(spectrum, hz) - spectrum.backgroundDb(hz);
}

// The change of pitch of the strongest partial from the first half of the
// sound to the second (a semitone either side of where it is; a full
// octave, when it is not found so near).
double glideCents(const std::vector<float> &x, int rate, const Fit &fit) {
    const auto strongest =
        std::max_element(fit.partials.begin(), fit.partials.end(),
                         [](const Partial &a, const Partial &b) { return a.db < b.db; });
    const double hz = strongest->hz, semitone = std::pow(2.0, 1 / 12.0);
    const double length = std::min(2.0, (x.size() - 0.03 * rate) / rate) / 2;
    const auto early = Spectrum(x, rate, 0.03, length).peak(hz / semitone, hz * semitone);
    const auto late = Spectrum(x, rate, 0.03 + length, length).peak(hz / semitone, hz * semitone);
    if (!early || !late)
        return 1200;
    return cents(late->first, early->first);
}

// Partial 1 stands out, or partial 2 does among at least 4 that do (a bass
// string's fundamental is weak). Without either, the partials belong to no
// one note: the common series of a chord's notes, a drum's modes.
bool hasFundamental(const Spectrum &spectrum, const Fit &fit) {
    bool first = false, second = false;
    int standing = 0;
    for (const Partial &p : fit.partials) {
        const bool stands = standsDb(spectrum, p.hz) >= kStandDb;
        standing += stands;
        first |= p.k == 1 && stands;
        second |= p.k == 2 && stands;
    }
    return first || (second && standing >= 4);
}

// Whether a partial of the series lies within a share near of hz (or within
// a lobe and a half, for a short sound).
bool explains(const Spectrum &spectrum, const Fit &fit, double hz, double near) {
    const double top = 0.45 * spectrum.rate();
    for (int k = 1; predict(fit.f0, fit.b, k) < top; ++k) {
        const double at = predict(fit.f0, fit.b, k);
        if (std::fabs(hz - at) <= std::max(1.5 * spectrum.lobeHz(), near * at))
            return true;
        if (at > hz * (1 + near))
            return false;
    }
    return false;
}

// Of the peaks standing out, the strongest that is no partial of the series
// nor a satellite of one (within kSatellite: a piano's unison strings beat a
// few cents apart) is partial 1 or 2 of a second note when it is within
// kSecondNoteDb of the loudest peak and at least three of that note's first
// four partials are heard.
bool hasSecondNote(const Spectrum &spectrum, const std::vector<double> &peaks, const Fit &fit) {
    const auto db = [&](double hz) { return levelDb(spectrum, hz); };
    std::vector<double> left;
    for (double hz : peaks)
        if (!explains(spectrum, fit, hz, kSatellite))
            left.push_back(hz);
    const double anchor = loudest(spectrum, left);
    if (!anchor || db(anchor) < db(loudest(spectrum, peaks)) - kSecondNoteDb)
        return false;
    // A partial of the second note is a peak the series leaves, where it
    // should be, within kPartnerDb of the first, and the strongest within
    // kClear of it: in a forest of peaks (a piano's knock) one is near
    // anywhere, and says nothing.
    const auto heard = [&](double hz) {
        double clearest = 0;
        for (double p : peaks)
            if (std::fabs(p - hz) <= kClear * hz && (!clearest || db(p) > db(clearest)))
                clearest = p;
        return clearest && db(clearest) >= db(anchor) - kPartnerDb &&
               std::fabs(clearest - hz) <= std::max(spectrum.lobeHz(), kSecondNoteTolerance * hz) &&
               !explains(spectrum, fit, clearest, kOnSeries);
    };
    for (int n : {1, 2}) {
        int found = 0;
        for (int k = 1; k <= 4; ++k)
            found += heard(anchor * k / n);
        if (found >= 3)
            return true;
    }
    return false;
}

// The share of the power of the peaks standing out that lies at the
// partials found: most of it for a note (the piano's top keys, whose knock
// rings beside them, keep half), little for a cymbal's forest of peaks.
double seriesShare(const Spectrum &spectrum, const std::vector<double> &peaks, const Fit &fit) {
    const double lobe = 1.5 * spectrum.lobeHz();
    double all = 0, in = 0;
    for (double hz : peaks) {
        const double power = spectrum.power(hz - lobe, hz + lobe);
        all += power;
        if (std::any_of(fit.partials.begin(), fit.partials.end(), [&](const Partial &p) {
                return std::fabs(p.hz - hz) <= std::max(lobe, 0.003 * hz);
            }))
            in += power;
    }
    return all > 0 ? in / all : 0;
}

} // namespace

Finding find(const std::vector<float> &x, int rate) {
    Finding out;
    const Spectrum spectrum = noteSpectrum(x, rate);
    const std::size_t from = std::min(x.size(), static_cast<std::size_t>(0.03 * rate));
    const bool quiet =
        std::all_of(x.begin() + from, x.end(), [](float v) { return std::fabs(v) < kQuietest; });
    if (spectrum.samples() < static_cast<std::size_t>(kShortestS * rate) || quiet)
        return out;
    // Noise, unless a series is found and measured.
    out.kind = Kind::Noise;
    const std::vector<double> peaks = spectrum.peaks(kStandDb, -kPartialFloorDb);
    const std::optional<double> rough = roughPitch(spectrum, peaks);
    std::optional<Fit> fit = rough ? measure(spectrum, *rough) : std::nullopt;
    if (!fit)
        return out;
    out.fit = std::move(*fit);
    for (const Partial &p : out.fit.partials)
        out.standsDb = std::max(out.standsDb, standsDb(spectrum, p.hz));
    out.glideCents = glideCents(x, rate, out.fit);
    out.fundamental = hasFundamental(spectrum, out.fit);
    out.seriesShare = seriesShare(spectrum, peaks, out.fit);
    out.secondNote = hasSecondNote(spectrum, peaks, out.fit);
    if (out.standsDb < kToneDb)
        out.kind = Kind::Noise;
    else if (std::fabs(out.glideCents) > kGlideCents)
        out.kind = Kind::Glide;
    else if (!out.fundamental)
        out.kind = Kind::NoFundamental;
    else if (out.seriesShare < kSeriesShare)
        out.kind = Kind::Inharmonic;
    else if (out.secondNote)
        out.kind = Kind::Chord;
    else
        out.kind = Kind::Note;
    return out;
}

} // namespace pitch
