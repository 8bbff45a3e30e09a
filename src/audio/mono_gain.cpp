#include "audio/mono_gain.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <cmath>
#include <utility>
#include <vector>

#include "audio/al_open.h"
#include "audio/quiet_stderr.h"
#include "sys/signals.h"

namespace audiere {

// The gain that brings a centred mono sound up to its file's level on a
// stereo output, measured on a loopback device: half scale in, half scale
// out on both channels, to the bit. 0 when it cannot be found; mono is then
// kept as two channels.
namespace {

float measureMonoGain() {
    QuietStderr quiet;                     // OpenAL's log, when the user turned it up
    platform::AsyncSignalsBlocked blocked; // the context's event thread
    ALCdevice *device = al::openLoopbackAlc(48000);
    if (!device)
        return 0;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 48000,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 0};
    ALCcontext *previous = alcGetCurrentContext();
    ALCcontext *context = alcCreateContext(device, attributes);
    float found = 0;
    if (context && alcMakeContextCurrent(context)) {
        const std::vector<short> half(64, 16384);
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, half.data(), 128, 48000);
        // What one source at gain g gives on the left and the right.
        auto render = [&](float g) {
            ALuint source = 0;
            alGenSources(1, &source);
            alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(source, AL_ROLLOFF_FACTOR, 0);
            alSourcef(source, AL_MAX_GAIN, g);
            alSourcef(source, AL_GAIN, g);
            alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
            alSourcePlay(source);
            float out[2 * 16] = {};
            alcRenderSamplesSOFT(device, out, 16);
            alDeleteSources(1, &source);
            return std::pair(out[16], out[17]); // frame 8, left and right
        };
        auto [l, r] = render(1);
        if (alGetError() == AL_NO_ERROR && l > 0.05f && l == r) {
            // 1 / level, then a step of one float at a time towards the gain
            // whose product with the panning is 1 exactly.
            float g = 0.5f / l;
            for (int step = 0; step < 8; ++step) {
                auto [gl, gr] = render(g);
                if (gl == 0.5f && gr == 0.5f) {
                    found = g;
                    break;
                }
                g = std::nextafter(g, gl < 0.5f ? 16.0f : 0.0f);
            }
        }
        alDeleteBuffers(1, &buffer);
    }
    alcMakeContextCurrent(previous);
    if (context)
        alcDestroyContext(context);
    alcCloseDevice(device);
    return found;
}

} // namespace

float monoGain() {
    static const float gain = measureMonoGain();
    return gain;
}

} // namespace audiere
