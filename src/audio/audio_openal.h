// The backend that really plays: OpenAL Soft for output, libsndfile for decoding.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/audio.h"
#include "audio/out/output.h"

namespace audiere {

// What an OpenAL device holds, for tests and benchmarks. All zero for a
// device of another backend.
struct OpenalDeviceInfo {
    int decodedFiles = 0;       // distinct files decoded into buffers so far
    long long decodedBytes = 0; // what their buffers hold
    int frequency = 0;          // output sample rate
    int refresh = 0;            // mixing periods per second: frequency / period size
};
OpenalDeviceInfo openalDeviceInfo(AudioDevice *device);

// Where AdrOpenDevice's device sends its sound: a program that plays names
// the function that lists its outputs, in the order they are tried, as the
// environment chooses them (chooseOutputs of audio/out/live, which only the
// program links). Without one, AdrOpenDevice opens nothing.
using OutputChoiceFn = std::vector<const OutputOps *> (*)();
void setOutputChoice(OutputChoiceFn choose);

// A device on the offline output (audio/out/offline.h), which mixes only
// when asked (OpenAL Soft's loopback device): the same sounds and buffers as
// a real device, but samples come out of renderLoopback, as interleaved
// stereo floats at the given rate. Tests and the render tool use it; null
// when the extension or the rate is missing.
AudioDevice *openLoopbackDevice(int rate = 48000);

// Mixes exactly frames frames into out (2 * frames floats). A sound played
// before the call starts at out[0]. False, and out untouched, for a device
// that is not a loopback device.
bool renderLoopback(AudioDevice *device, float *out, int frames);

// How long a sound of this backend lasts, in frames at rate (rounded up), as
// decoded; 0 for a sound of another backend.
std::int64_t soundFrames(OutputStream *sound, int rate);

} // namespace audiere
