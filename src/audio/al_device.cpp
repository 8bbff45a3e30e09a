#include "audio/al_device.h"

#include <unistd.h>

#include "audio/quiet_stderr.h"
#include "sys/io.h"

namespace audiere::al {

Device::Device(const OutputOps &ops, std::unique_ptr<Output> output, ALCdevice *device,
               ALCcontext *context, bool loopback, float monoGain)
    : ops_(ops), output_(std::move(output)), device_(device), context_(context),
      loopback_(loopback), monoGain_(monoGain), opened_(platform::monotonicMs()) {
    ALCint rate = 0, refresh = 0;
    alcGetIntegerv(device_, ALC_FREQUENCY, 1, &rate);
    alcGetIntegerv(device_, ALC_REFRESH, 1, &refresh);
    fades_ = std::make_unique<Fades>(device_, context_, rate, loopback_,
                                     refresh > 0 ? rate / refresh : 256);
}

bool Device::start(std::string &why) {
    // Mixing needs no current context: the device is named in the call.
    return ops_.start(
        *output_, device_, [this](float *out, int frames) { render(out, frames); }, why);
}

Device::~Device() {
    // No more mixing from the output's thread, and no fade stepped, before
    // the context goes.
    output_.reset();
    fades_.reset();
    // Every sound holds a reference to its device, so all sources are gone.
    makeCurrent();
    for (auto &[name, decoded] : buffers_)
        alDeleteBuffers(1, &decoded.buffer);
    alcMakeContextCurrent(nullptr);
    QuietStderr quiet;
    alcDestroyContext(context_);
    alcCloseDevice(device_);
}

Decoded Device::buffer(Source &source) {
    auto it = buffers_.find(source.fileName());
    if (it != buffers_.end())
        return it->second;
    makeCurrent();
    alGetError();
    Decoded d;
    alGenBuffers(1, &d.buffer);
    if (ALenum e = alGetError(); e != AL_NO_ERROR) {
        setOpenFailure(OpenFailure::OutOfMemory);
        return {};
    }
    const bool keepMono = monoGain_ > 0 && source.mono();
    if (!source.decodeInto(d.buffer, keepMono)) {
        alDeleteBuffers(1, &d.buffer);
        return {};
    }
    d.gain = keepMono ? monoGain_ : 1;
    buffers_.emplace(source.fileName(), d);
    return d;
}

void Device::awaitRunning() {
    // CLOCK_MONOTONIC: the program's clock may be a test's.
    while (!running() && platform::monotonicMs() < opened_ + 200)
        usleep(1000);
}

OpenalDeviceInfo Device::info() {
    OpenalDeviceInfo i;
    i.decodedFiles = static_cast<int>(buffers_.size());
    makeCurrent();
    for (const auto &[name, decoded] : buffers_) {
        ALint size = 0;
        alGetBufferi(decoded.buffer, AL_SIZE, &size);
        i.decodedBytes += size;
    }
    alcGetIntegerv(device_, ALC_FREQUENCY, 1, &i.frequency);
    alcGetIntegerv(device_, ALC_REFRESH, 1, &i.refresh);
    return i;
}

} // namespace audiere::al
