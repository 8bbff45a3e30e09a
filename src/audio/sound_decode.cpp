/*
 * Decodes a libsndfile stream chunk by chunk into interleaved 16-bit mono or stereo. decode picks
 * one of four paths from the channel count and the sample format: shorts read straight into the
 * caller's buffer, mono shorts copied to both sides of a stereo frame, floats converted one for
 * one, or more than two channels mixed to two with weights taken from each channel's position.
 * Formats whose samples are floats, and every mix, go through floats so that toShort scales and
 * clamps them. The caller says where each chunk goes through place and learns how many frames
 * landed through done.
 */
#include "audio/sound_decode.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace audiere {
namespace {

// Formats whose samples are floats: read as short, libsndfile brings them
// out near silent, and its float-to-int scaling would raise every such file
// to full scale. These are read as float and converted here instead.
bool floatNative(const SF_INFO &info) {
    // SF_FORMAT_SUBMASK keeps only the encoding, without the container type.
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return true;
    }
    return false;
}

short toShort(float x) {
    float v = x * 32768.0f;
    // The negated test is true for NaN as well as for anything at or below -32768; NaN (v != v)
    // becomes 0, the rest the lowest short.
    if (!(v > -32768.0f)) // also NaN
        return v != v ? 0 : -32768;
    // Clamping before rounding matters at the top: 1.0f scales to 32768, which does not fit a
    // short, so it comes out as 32767.
    return static_cast<short>(std::lrint(std::min(v, 32767.0f)));
}

// How much of each file channel goes to the left and the right output.
struct Weights {
    float left, right;
};

Weights weightsOf(int position) {
    constexpr float g = 0.70710678f; // -3 dB
    switch (position) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        return {1, 0};
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        return {0, 1};
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_SIDE_LEFT:
        return {g, 0};
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
        return {0, g};
    // A rear centre channel is split evenly, half to each side.
    case SF_CHANNEL_MAP_REAR_CENTER:
        return {0.5f, 0.5f};
    // The low-frequency channel is left out of the stereo mix.
    case SF_CHANNEL_MAP_LFE:
        return {0, 0};
    default: // centre, and positions without a side
        return {g, g};
    }
}

// The file's channel positions, or the usual order for its channel count.
std::vector<Weights> downmixWeights(SNDFILE *file, int channels) {
    std::vector<int> map(static_cast<std::size_t>(channels));
    // sf_command answers nonzero only when the file carries a channel map; otherwise the positions
    // are assumed from the channel count.
    if (!sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                    static_cast<int>(map.size() * sizeof(int)))) {
        static const std::vector<int> byCount[] = {
            {},
            {},
            {},
            {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER},
            {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
             SF_CHANNEL_MAP_REAR_RIGHT},
            {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER,
             SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT},
            {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
             SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT},
            {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
             SF_CHANNEL_MAP_REAR_CENTER, SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT},
            {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
             SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT,
             SF_CHANNEL_MAP_SIDE_RIGHT},
        };
        // Counts above eight use the eight-channel row, and the channels past it count as centre:
        // ten channels give the eight listed positions, then two centres at 0.707 on each side.
        // Rows 0 to 2 are empty, since decode asks for weights only above two channels.
        const std::vector<int> &usual = byCount[std::min(channels, 8)];
        for (int c = 0; c < channels; ++c)
            map[c] = c < static_cast<int>(usual.size()) ? usual[c] : SF_CHANNEL_MAP_CENTER;
    }
    std::vector<Weights> w;
    w.reserve(map.size());
    for (int position : map)
        w.push_back(weightsOf(position));
    return w;
}

} // namespace

// Each layout has a loop of its own: a branch per frame was a measured part
// of loading.
sf_count_t decode(SNDFILE *file, const SF_INFO &info, int out, sf_count_t maxFrames,
                  const std::function<short *(sf_count_t)> &place,
                  const std::function<void(sf_count_t)> &done) {
    const int ch = info.channels;
    // At most two channels in an integer format can be read as shorts directly; shorts is needed
    // only to copy mono into stereo, and floats only off the plain paths.
    const bool plain = ch <= 2 && !floatNative(info);
    std::vector<short> shorts(plain && ch < out ? kChunkFrames : 0);
    std::vector<float> floats(plain ? 0 : kChunkFrames * ch);
    std::vector<Weights> weights = ch > 2 ? downmixWeights(file, ch) : std::vector<Weights>{};
    sf_count_t total = 0;
    while (total < maxFrames) {
        // The last chunk is shortened: maxFrames 10000 reads 4096, 4096, then 1808.
        const sf_count_t want = std::min(kChunkFrames, maxFrames - total);
        short *dst = place(want);
        sf_count_t got = 0;
        // Same channel count in and out: libsndfile writes into the caller's buffer itself.
        if (plain && ch == out) {
            got = sf_readf_short(file, dst, want);
        } else if (plain) {
            got = sf_readf_short(file, shorts.data(), want);
            for (sf_count_t f = 0; f < got; ++f)
                dst[2 * f] = dst[2 * f + 1] = shorts[f];
        } else {
            got = sf_readf_float(file, floats.data(), want);
            const float *in = floats.data();
            if (ch == 1 && out == 2) {
                for (sf_count_t f = 0; f < got; ++f)
                    dst[2 * f] = dst[2 * f + 1] = toShort(in[f]);
            } else if (ch <= 2) {
                // Here the file and the output have the same channel count, so each interleaved
                // sample converts on its own.
                for (sf_count_t i = 0; i < ch * got; ++i)
                    dst[i] = toShort(in[i]);
            } else {
                // The weighted sums are not scaled down, so a loud multichannel frame can exceed
                // full scale and is clamped by toShort.
                for (sf_count_t f = 0; f < got; ++f) {
                    float l = 0, r = 0;
                    for (int c = 0; c < ch; ++c) {
                        l += in[f * ch + c] * weights[c].left;
                        r += in[f * ch + c] * weights[c].right;
                    }
                    dst[2 * f] = toShort(l);
                    dst[2 * f + 1] = toShort(r);
                }
            }
        }
        // Nothing read ends the loop, at end of file or on a read error, before done is told;
        // place has still been called for that chunk.
        if (got <= 0)
            break;
        done(got);
        total += got;
    }
    // May be fewer than maxFrames when the file ends first.
    return total;
}

} // namespace audiere
