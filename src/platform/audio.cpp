/*
 * Routes the audio calls to a backend, the OpenAL one unless setBackend installed another, and
 * keeps the reason of the last failed open in one shared value. Each open clears that reason
 * first; when it fails and the backend set none, a default is filled in from which input was
 * missing.
 */
#include "platform/audio.h"

#include "platform/audio_openal.h"

namespace audiere {
namespace {
Backend *backend = nullptr;
OpenFailure failure = OpenFailure::None;
Backend &current() {
    // Passing null to setBackend goes back to OpenAL.
    return backend ? *backend : openalBackend();
}
} // namespace

void setBackend(Backend *b) {
    backend = b;
}

AudioDevice *AdrOpenDevice(const char *, const char *) {
    return current().openDevice();
}

void awaitOutput(AudioDevice *device) {
    if (device)
        current().awaitOutput(device);
}

OpenFailure lastOpenFailure() {
    return failure;
}

void setOpenFailure(OpenFailure f) {
    failure = f;
}

SampleSource *AdrOpenSampleSource(const char *fileName, int) {
    failure = OpenFailure::None;
    SampleSource *source = fileName ? current().openSampleSource(fileName) : nullptr;
    if (!source && failure == OpenFailure::None)
        failure = fileName ? OpenFailure::NotSound : OpenFailure::NoFile;
    return source;
}

// A null source keeps the reason its own open left, so a missing file is still told as NoFile.
OutputStream *AdrOpenSound(AudioDevice *device, SampleSource *source, bool) {
    // Every sound is loaded whole, so streaming changes nothing here.
    if (!source) {
        if (failure == OpenFailure::None)
            failure = OpenFailure::NotSound;
        return nullptr; // the source's reason stands
    }
    // Cleared only past the null-source check; a reason the backend sets while opening, such as
    // TooManySounds, then stands over the defaults below.
    failure = OpenFailure::None;
    OutputStream *sound = device ? current().openSound(device, source) : nullptr;
    if (!sound && failure == OpenFailure::None)
        failure = device ? OpenFailure::NotSound : OpenFailure::NoDevice;
    return sound;
}

} // namespace audiere
