/*
 * Sends the three open entry points to the current backend and keeps the reason for the last
 * failed open in state shared at file level. The backend is the one given to setBackend, or the
 * default backend when none is set. Each open clears that reason first, and backends fill it
 * through setOpenFailure or setFileFault. A general reason is filled in only when the backend gave
 * none of its own.
 */
#include "audio/audio.h"

namespace audiere {
namespace {
// Null until setBackend is given one; current() then falls back to defaultBackend().
Backend *backend = nullptr;
OpenFailure failure = OpenFailure::None;
OpenFailureDetail detail;
void clearFailure() {
    failure = OpenFailure::None;
    detail = {};
}
Backend &current() {
    return backend ? *backend : defaultBackend();
}
} // namespace

void setBackend(Backend *b) {
    backend = b;
}

AudioDevice *AdrOpenDevice(const char *, const char *) {
    clearFailure();
    AudioDevice *device = current().openDevice();
    if (!device && failure == OpenFailure::None)
        failure = OpenFailure::NoDevice;
    return device;
}

void awaitOutput(AudioDevice *device) {
    if (device)
        current().awaitOutput(device);
}

int quietAfterQuickFadeMs(AudioDevice *device) {
    return device ? current().quietAfterQuickFadeMs(device) : 0;
}

OpenFailure lastOpenFailure() {
    return failure;
}

const OpenFailureDetail &lastOpenFailureDetail() {
    return detail;
}

void setOpenFailure(OpenFailure f, int errnum, std::string text) {
    failure = f;
    detail = {errnum, FileFault::None, std::move(text)};
}

void setFileFault(FileFault fault, std::string words) {
    failure = OpenFailure::NotSound;
    detail = {0, fault, std::move(words)};
}

SampleSource *AdrOpenSampleSource(const char *fileName, int) {
    clearFailure();
    SampleSource *source = fileName ? current().openSampleSource(fileName) : nullptr;
    // A null name gives NoFile, but a named file the backend rejected without a reason gives
    // NotSound.
    if (!source && failure == OpenFailure::None)
        failure = fileName ? OpenFailure::NotSound : OpenFailure::NoFile;
    return source;
}

OutputStream *AdrOpenSound(AudioDevice *device, SampleSource *source, bool) {
    // Every sound is loaded whole, so streaming changes nothing here.
    if (!source) {
        // The failure is not cleared first, so the reason left by the failed AdrOpenSampleSource
        // survives.
        if (failure == OpenFailure::None)
            failure = OpenFailure::NotSound;
        return nullptr; // the source's reason stands
    }
    clearFailure();
    OutputStream *sound = device ? current().openSound(device, source) : nullptr;
    if (!sound && failure == OpenFailure::None)
        failure = device ? OpenFailure::NotSound : OpenFailure::NoDevice;
    return sound;
}

} // namespace audiere
