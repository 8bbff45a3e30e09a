/*
 * Reads and writes RIFF WAVE files as interleaved floats with full scale 1, builds test signals
 * and measures recorded sound. readWav walks the chunks, keeps the last fmt chunk seen before the
 * data chunk, and converts that chunk's samples through sampleAt. writeWav builds the whole file
 * in memory and writes it at once. The analyses map milliseconds to samples as ms * rate / 1000,
 * truncated, and dominantFrequency and toneLevel both run a Goertzel filter over one Hann-windowed
 * slice.
 */
#include "support/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testing_support {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Little-endian read of 1 to 4 bytes, taken from the last byte down; the bytes 0x44 0xAC 0x00 0x00
// give 44100.
std::uint32_t le(const unsigned char *p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Appends the low bytes of v, least significant first; bits above them are dropped.
void put(std::string &out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// All zero until a fmt chunk is read, which supported() refuses.
struct Format {
    int tag = 0; // 1 PCM, 3 float
    int channels = 0;
    int rate = 0;
    int bits = 0;
};

// Fields sit at offsets 0 (tag), 2 (channels), 4 (rate) and 14 (bits per sample); a body shorter
// than 16 bytes leaves every field zero, so the data that follows is refused.
Format parseFmt(const unsigned char *p, std::uint32_t size) {
    Format f;
    if (size < 16)
        return f;
    f.tag = static_cast<int>(le(p, 2));
    f.channels = static_cast<int>(le(p + 2, 2));
    f.rate = static_cast<int>(le(p + 4, 4));
    f.bits = static_cast<int>(le(p + 14, 2));
    if (f.tag == 0xFFFE && size >= 26) // WAVE_FORMAT_EXTENSIBLE: the GUID starts with the tag
        f.tag = static_cast<int>(le(p + 24, 2));
    return f;
}

// Each width is scaled so full scale maps to 1. 8-bit samples are unsigned around 128. A 24-bit
// sample is shifted up 8 so its sign bit lands in bit 31, then divided by 2^31: 0x800000 gives -1.
float sampleAt(const unsigned char *p, const Format &f) {
    switch (f.bits) {
    case 8:
        return (p[0] - 128) / 128.0f;
    case 16:
        return static_cast<std::int16_t>(le(p, 2)) / 32768.0f;
    case 24:
        return static_cast<std::int32_t>(le(p, 3) << 8) / 2147483648.0f;
    // At 32 bits the tag decides between a float copied as is and a signed integer; 64 bits are
    // read only as a double.
    case 32:
        if (f.tag == 3) {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        return static_cast<std::int32_t>(le(p, 4)) / 2147483648.0f;
    case 64: {
        double v;
        std::memcpy(&v, p, 8);
        return static_cast<float>(v);
    }
    }
    return 0;
}

// Admits just the pairs of tag and width that sampleAt decodes, and needs a channel count and rate
// of at least 1.
bool supported(const Format &f) {
    if (f.channels < 1 || f.rate < 1)
        return false;
    if (f.tag == 1)
        return f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32;
    return f.tag == 3 && (f.bits == 32 || f.bits == 64);
}

} // namespace

// A trailing part of a frame is dropped, since frames() divides with truncation.
std::vector<float> Wav::mono() const {
    std::vector<float> out(frames());
    for (std::size_t i = 0; i < out.size(); ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += samples[i * channels + c];
        out[i] = sum / channels;
    }
    return out;
}

std::optional<Wav> readWav(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as no bytes and so gives nullopt.
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 ||
        std::memcmp(d.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    Format fmt;
    // Each chunk is an 8-byte header (id, size) then its body; the walk stops once fewer than 8
    // bytes remain, returning nullopt if no data chunk came.
    for (std::size_t pos = 12; pos + 8 <= d.size();) {
        std::uint32_t size = le(&d[pos + 4], 4);
        std::size_t body = pos + 8, left = d.size() - body;
        if (!std::memcmp(&d[pos], "fmt ", 4)) {
            // The size is capped at the bytes left, so parseFmt never reads past the end of the
            // file.
            fmt = parseFmt(&d[body], static_cast<std::uint32_t>(std::min<std::size_t>(size, left)));
        } else if (!std::memcmp(&d[pos], "data", 4)) {
            // A data chunk before any fmt chunk fails here, since fmt is still all zero.
            if (!supported(fmt))
                return std::nullopt;
            if (size == 0 || size > left)
                size = static_cast<std::uint32_t>(left);
            int width = fmt.bits / 8;
            Wav w;
            w.rate = fmt.rate;
            w.channels = fmt.channels;
            // Whole frames only: 1001 bytes of 16-bit stereo give 1001 / 4 = 250 frames, so 500
            // samples.
            std::size_t count =
                size / (static_cast<std::size_t>(width) * fmt.channels) * fmt.channels;
            w.samples.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                w.samples[i] = sampleAt(&d[body + i * width], fmt);
            return w;
        }
        // Odd bodies are followed by one pad byte: a 3-byte body moves pos on by 8 + 3 + 1.
        pos = body + size + (size & 1);
    }
    return std::nullopt;
}

bool writeWav(const std::string &path, const Wav &wav, WavFormat format) {
    const bool isFloat = format == WavFormat::Float32;
    const int width = isFloat ? 4 : 2;
    std::string data;
    for (float s : wav.samples) {
        if (isFloat) {
            std::uint32_t bits;
            std::memcpy(&bits, &s, 4);
            put(data, bits, 4);
        } else {
            // The same scale as the reader (and libsndfile): full scale is 32768.
            float c = std::clamp(s * 32768.0f, -32768.0f, 32767.0f);
            // lrint rounds to the nearest value: 0.5 becomes 16384, and 1.0 is clamped to 32767.
            put(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lrint(c))), 2);
        }
    }
    std::string fmt;
    // The fmt body holds tag, channels, rate, byte rate, block align and bits; mono 16-bit at
    // 44100 gives a byte rate of 88200 and a block align of 2.
    put(fmt, isFloat ? 3 : 1, 2);
    put(fmt, wav.channels, 2);
    put(fmt, wav.rate, 4);
    put(fmt, wav.rate * wav.channels * width, 4);
    put(fmt, wav.channels * width, 2);
    put(fmt, width * 8, 2);
    // The extra cbSize field makes the float fmt body 18 bytes instead of 16.
    if (isFloat)
        put(fmt, 0, 2); // cbSize
    std::string chunks = "fmt ";
    put(chunks, fmt.size(), 4);
    chunks += fmt;
    if (isFloat) { // non-PCM formats carry a fact chunk with the frame count
        chunks += "fact";
        put(chunks, 4, 4);
        put(chunks, static_cast<std::uint32_t>(wav.frames()), 4);
    }
    chunks += "data";
    put(chunks, data.size(), 4);
    chunks += data;
    std::string file = "RIFF";
    // The RIFF size counts "WAVE" and every chunk: the file's length less 8.
    put(file, 4 + chunks.size(), 4);
    file += "WAVE" + chunks;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    // True only if the file opened and the whole buffer was written.
    return static_cast<bool>(out);
}

std::vector<float> tone(double hz, double ms, int rate, float amplitude) {
    // The length is truncated: 10 ms at 44100 Hz gives 441 samples.
    std::vector<float> x(static_cast<std::size_t>(ms * rate / 1000));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2 * kPi * hz * i / rate));
    return x;
}

// The frequency rises linearly from loHz towards hiHz, and the phase is summed sample by sample so
// the wave stays continuous while the frequency changes.
std::vector<float> chirp(double loHz, double hiHz, double ms, int rate, float amplitude) {
    std::vector<float> x(static_cast<std::size_t>(ms * rate / 1000));
    double phase = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        double hz = loHz + (hiHz - loHz) * i / x.size();
        x[i] = amplitude * static_cast<float>(std::sin(phase));
        phase += 2 * kPi * hz / rate;
    }
    return x;
}

// Linear interpolation between neighbours; the length scales by toRate / fromRate, truncated.
// Three samples from 44100 to 88200 give six, read at 0, 0.5, 1, 1.5, 2 and 2.5, where the last
// reuses x[2] as its neighbour.
std::vector<float> resample(const std::vector<float> &x, int fromRate, int toRate) {
    if (x.empty() || fromRate == toRate)
        return x;
    std::vector<float> y(x.size() * static_cast<std::size_t>(toRate) / fromRate);
    for (std::size_t i = 0; i < y.size(); ++i) {
        double at = static_cast<double>(i) * fromRate / toRate;
        std::size_t j = static_cast<std::size_t>(at);
        double frac = at - j;
        float next = j + 1 < x.size() ? x[j + 1] : x[j];
        y[i] = static_cast<float>(x[j] * (1 - frac) + next * frac);
    }
    return y;
}

// Negative times count as 0 and the end is capped at the signal's length; an empty range gives 0.
double rms(const std::vector<float> &x, int rate, double fromMs, double toMs) {
    auto from = static_cast<std::size_t>(std::max(0.0, fromMs) * rate / 1000);
    auto to = std::min(x.size(), static_cast<std::size_t>(std::max(0.0, toMs) * rate / 1000));
    if (to <= from)
        return 0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / (to - from));
}

std::vector<double> onsets(const std::vector<float> &x, int rate, float threshold, double quietMs) {
    std::vector<double> found;
    // Blocks of rate / 1000 samples: 44 at 44100 Hz, so blockMs is about 0.998.
    const int block = std::max(1, rate / 1000);
    const double blockMs = 1000.0 * block / rate;
    double quiet = quietMs;
    for (std::size_t b = 0; (b + 1) * block <= x.size(); ++b) {
        double level = rms(x, rate, b * blockMs, (b + 1) * blockMs);
        if (level >= threshold && quiet >= quietMs)
            found.push_back(b * blockMs);
        // Any block at or above half the threshold resets the quiet count, including the onset
        // block itself, so one sound gives one onset and must fall below half before another can
        // be found.
        quiet = level < threshold / 2 ? quiet + blockMs : 0;
    }
    return found;
}

namespace {

std::vector<double> hannWindowed(const std::vector<float> &x, int rate, double fromMs,
                                 double toMs) {
    auto from = static_cast<std::size_t>(std::max(0.0, fromMs) * rate / 1000);
    auto to = std::min(x.size(), static_cast<std::size_t>(std::max(0.0, toMs) * rate / 1000));
    // At least two samples are needed, as the window divides by w.size() - 1; the window is zero
    // at both ends.
    if (to <= from + 1)
        return {};
    std::vector<double> w(to - from);
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] = x[from + i] * (0.5 - 0.5 * std::cos(2 * kPi * i / (w.size() - 1)));
    return w;
}

// The Goertzel recurrence; the result is the squared magnitude of the slice's Fourier component at
// hz, which need not fall on a DFT bin.
double goertzelPower(const std::vector<double> &w, int rate, double hz) {
    double coeff = 2 * std::cos(2 * kPi * hz / rate), s1 = 0, s2 = 0;
    for (double v : w) {
        double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

} // namespace

// A linear scan of candidate frequencies; on equal power the lower frequency stays, since only a
// strictly greater power replaces it. An empty slice gives 0.
double dominantFrequency(const std::vector<float> &x, int rate, double fromMs, double toMs,
                         double loHz, double hiHz, double stepHz) {
    std::vector<double> w = hannWindowed(x, rate, fromMs, toMs);
    if (w.empty())
        return 0;
    double best = 0, bestPower = -1;
    for (double hz = loHz; hz <= hiHz; hz += stepHz) {
        double power = goertzelPower(w, rate, hz);
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

double toneLevel(const std::vector<float> &x, int rate, double fromMs, double toMs, double hz) {
    std::vector<double> w = hannWindowed(x, rate, fromMs, toMs);
    if (w.empty())
        return 0;
    // A sine of amplitude A peaks at A * N / 4 through a Hann window.
    return std::sqrt(goertzelPower(w, rate, hz)) * 4 / w.size();
}

// Slides the pattern over x, keeping the window's energy as a running sum instead of summing it
// again at each lag.
std::vector<double> occurrences(const std::vector<float> &x, const std::vector<float> &pattern,
                                int rate, double minCorrelation) {
    std::vector<double> found;
    const std::size_t m = pattern.size();
    if (m == 0 || x.size() < m)
        return found;
    double patternEnergy = 0;
    for (float p : pattern)
        patternEnergy += static_cast<double>(p) * p;
    double energy = 0; // of x[lag, lag + m)
    for (std::size_t i = 0; i < m; ++i)
        energy += static_cast<double>(x[i]) * x[i];
    std::size_t lastLag = 0;
    double lastCorr = 0;
    for (std::size_t lag = 0; lag + m <= x.size(); ++lag) {
        if (lag > 0)
            energy += static_cast<double>(x[lag + m - 1]) * x[lag + m - 1] -
                      static_cast<double>(x[lag - 1]) * x[lag - 1];
        // The bound scales with m: a mean square below 1e-6, that is an RMS below 0.001, counts as
        // silence.
        if (energy < 1e-6 * m)
            continue; // silence matches nothing
        double dot = 0;
        for (std::size_t i = 0; i < m; ++i)
            dot += static_cast<double>(x[lag + i]) * pattern[i];
        // Normalised to at most 1 in magnitude, reaching 1 only where the window is a positive
        // multiple of the pattern.
        double corr = dot / std::sqrt(energy * patternEnergy);
        if (corr < minCorrelation)
            continue;
        // A hit within one pattern length of the last kept one replaces it only if it correlates
        // better. With m 100, hits at lags 50 (0.92) and 80 (0.97) keep only 80, and a hit at 190
        // (110 past 80) is a new entry.
        if (!found.empty() && lag - lastLag < m) {
            if (corr > lastCorr) {
                found.back() = 1000.0 * lag / rate;
                lastLag = lag;
                lastCorr = corr;
            }
        } else {
            found.push_back(1000.0 * lag / rate);
            lastLag = lag;
            lastCorr = corr;
        }
    }
    return found;
}

// Sections [general] and [wave]; the period and rate are kWavePeriod and kWaveRate, so analyses
// can assume them.
std::string waveOutputConfig(const std::string &wavPath, const std::string &channels) {
    return "[general]\nperiod_size = " + std::to_string(kWavePeriod) +
           "\nfrequency = " + std::to_string(kWaveRate) + "\nchannels = " + channels + "\n" +
           "[wave]\nfile = " + wavPath + "\n";
}

} // namespace testing_support
