#include "audio/al_sound.h"

#include <algorithm>
#include <new>

namespace audiere::al {
namespace {

// A source that plays its buffer at the file's level: centred, no distance
// attenuation, at the decoded file's gain.
ALuint makeSource(const Decoded &decoded) {
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSourcef(source, AL_MAX_GAIN, std::max(1.0f, decoded.gain));
    alSourcef(source, AL_GAIN, decoded.gain);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(decoded.buffer));
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &source);
        return 0;
    }
    return source;
}

} // namespace

OutputStream *openSoundOn(Device &dev, Source &src) {
    Decoded decoded = dev.buffer(src);
    if (!decoded.buffer)
        return nullptr;
    dev.makeCurrent();
    dev.watchClock(); // loading may see the output start
    ALuint alSource = makeSource(decoded);
    if (!alSource) {
        setOpenFailure(OpenFailure::TooManySounds);
        return nullptr;
    }
    auto *sound = new (std::nothrow) Sound(&dev, alSource, decoded.gain);
    if (!sound) {
        setOpenFailure(OpenFailure::OutOfMemory);
        alDeleteSources(1, &alSource);
    }
    return sound;
}

} // namespace audiere::al
