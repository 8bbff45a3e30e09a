// The backend over OpenAL Soft: one device and context per open, one AL
// source per sound, one buffer per file name; nothing throws out of it.
#include "audio/audio_openal.h"

#include <new>
#include <stdexcept>

#include "audio/al_device.h"
#include "audio/al_open.h"
#include "audio/al_sound.h"
#include "audio/al_source.h"
#include "audio/out/offline.h"

namespace audiere {
namespace {

using al::Device;
using al::Sound;
using al::Source;

// Nothing throws out of the adapter: what can throw inside it is the memory
// for samples and tables, and the failure says so.
template <class Open> auto guarded(Open &&open) -> decltype(open()) {
    try {
        return open();
    } catch (const std::bad_alloc &) {
        setOpenFailure(OpenFailure::OutOfMemory);
    } catch (const std::length_error &) {
        setOpenFailure(OpenFailure::OutOfMemory);
    }
    return nullptr;
}

class OpenAL : public Backend {
  public:
    AudioDevice *openDevice() override {
        return guarded([this] {
            return al::openFirstOf(choose ? choose() : std::vector<const OutputOps *>{});
        });
    }
    SampleSource *openSampleSource(const std::string &fileName) override {
        return guarded([&] { return al::openSource(fileName); });
    }
    OutputStream *openSound(AudioDevice *device, SampleSource *source) override {
        auto *dev = dynamic_cast<Device *>(device);
        auto *src = dynamic_cast<Source *>(source);
        if (!dev || !src)
            return nullptr;
        return guarded([&] { return al::openSoundOn(*dev, *src); });
    }
    void awaitOutput(AudioDevice *device) override {
        if (auto *dev = dynamic_cast<Device *>(device))
            dev->awaitRunning();
    }
    int quietAfterQuickFadeMs(AudioDevice *device) override {
        auto *dev = dynamic_cast<Device *>(device);
        return dev ? dev->fades().quietAfterQuickFadeMs() : kQuickFadeMs;
    }
    AudioDevice *openLoopback(int rate) {
        return guarded([&] { return al::openDeviceOn(kOfflineOutput, rate); });
    }
    OutputChoiceFn choose = nullptr;
};

OpenAL &backend() {
    static OpenAL b;
    return b;
}

} // namespace

Backend &defaultBackend() {
    return backend();
}

void setOutputChoice(OutputChoiceFn choose) {
    backend().choose = choose;
}

AudioDevice *openLoopbackDevice(int rate) {
    return rate > 0 ? backend().openLoopback(rate) : nullptr;
}

bool renderLoopback(AudioDevice *device, float *out, int frames) {
    auto *dev = dynamic_cast<Device *>(device);
    return dev && out && dev->render(out, frames);
}

std::int64_t soundFrames(OutputStream *sound, int rate) {
    auto *s = dynamic_cast<Sound *>(sound);
    return s && rate > 0 ? s->frames(rate) : 0;
}

OpenalDeviceInfo openalDeviceInfo(AudioDevice *device) {
    auto *dev = dynamic_cast<Device *>(device);
    return dev ? dev->info() : OpenalDeviceInfo{};
}

} // namespace audiere
