// libsndfile decoding into 16-bit mono or stereo, more channels mixed down
// to the front pair with the usual weights.
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <sndfile.h>

namespace audiere {

// Every file becomes 16-bit mono or stereo, and plays at its own level.
// OpenAL Soft pans a mono buffer to the centre, 4.5 dB down on each side
// (1.19, on stereo): on an output known to be stereo, mono is kept as one
// channel and its sounds get the gain that makes up for the panning (see
// mono_gain.h); on any other output, mono goes to both channels of a stereo
// buffer.

struct SndfileCloser {
    void operator()(SNDFILE *f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

constexpr sf_count_t kChunkFrames = 4096;
// One buffer holds at most INT_MAX bytes (ALsizei).
constexpr sf_count_t kMaxFrames = INT_MAX / 4;

// Decodes up to maxFrames frames from where the file stands, as shorts of
// out channels (1 only for a mono file, else 2): each chunk of n frames is
// written to place(n), room for out * n shorts, and then handed to done(n).
// Returns the frames read.
sf_count_t decode(SNDFILE *file, const SF_INFO &info, int out, sf_count_t maxFrames,
                  const std::function<short *(sf_count_t)> &place,
                  const std::function<void(sf_count_t)> &done);

} // namespace audiere
