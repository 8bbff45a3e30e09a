#include "audio/al_device.h"

#include <unistd.h>

#include "audio/out/thread_priority.h"
#include "audio/quiet_stderr.h"
#include "sys/io.h"

namespace audiere::al {

Device::Device(ALCdevice *device, ALCcontext *context, bool loopback, float monoGain)
    : device_(device), context_(context), loopback_(loopback), monoGain_(monoGain),
      clock_(alcIsExtensionPresent(device_, "ALC_SOFT_device_clock")
                 ? reinterpret_cast<LPALCGETINTEGER64VSOFT>(
                       alcGetProcAddress(device_, "alcGetInteger64vSOFT"))
                 : nullptr),
      opened_(platform::monotonicMs()) {}

Device::~Device() {
    // No more mixing from the output's thread before the context goes.
    feed_.reset();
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
    for (;;) {
        watchClock();
        if (running() || platform::monotonicMs() >= opened_ + 200)
            break;
        usleep(1000);
    }
}

// The clock has moved twice between readings a millisecond or more apart:
// the mixer fills the first periods in one burst, which moves it once (twice
// only if the burst is cut across a reading); a running output moves it a
// period at a time.
void Device::watchClock() {
    if (feed_ || running_ || loopback_ || !clock_)
        return;
    const std::int64_t t = platform::monotonicMs();
    if (t < lastRead_ + 1)
        return;
    ALCint64SOFT now = 0;
    clock_(device_, ALC_DEVICE_CLOCK_SOFT, 1, &now);
    if (lastRead_ > 0 && now != lastClock_)
        ++moves_;
    lastClock_ = now;
    lastRead_ = t;
    running_ = moves_ >= 2;
    // By now the mixer has raised itself, if it may, and the PulseAudio
    // output's mainloop thread exists.
    if (running_)
        shareRealtimeWith("threaded-ml");
}

bool Device::running() const {
    if (feed_)
        return feed_->running();
    return running_ || loopback_ || !clock_;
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
