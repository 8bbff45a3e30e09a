/*
 * Loopback rendering for audio tests. LoopbackBackend opens every device as a loopback device and
 * attaches it to the RenderClock, whose sleeps then render that many milliseconds from it. The
 * clock's time is therefore the count of frames captured so far. Sources and sounds come from the
 * default backend.
 */
#include "support/loopback.h"

#include <algorithm>

#include "audio/audio_openal.h"

namespace testing_support {

void RenderClock::sleepMs(std::int64_t ms) {
    if (ms <= 0)
        return;
    // At 48 frames per millisecond, sleepMs(10) renders 480 stereo frames, or 960 interleaved
    // floats, which are then split into left and right.
    const std::size_t n = static_cast<std::size_t>(ms) * kFramesPerMs;
    std::vector<float> out(2 * n, 0.0f);
    // Without a device, silence is appended, so time still advances.
    if (device_)
        audiere::renderLoopback(device_.get(), out.data(), static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) {
        left.push_back(out[2 * i]);
        right.push_back(out[2 * i + 1]);
    }
}

LoopbackBackend::LoopbackBackend(RenderClock &clock) : clock_(clock) {
    audiere::setBackend(this);
}

LoopbackBackend::~LoopbackBackend() {
    audiere::setBackend(nullptr);
}

audiere::AudioDevice *LoopbackBackend::openDevice() {
    audiere::AudioDevice *d = audiere::openLoopbackDevice(kLoopbackRate);
    clock_.attach(d);
    return d;
}

audiere::SampleSource *LoopbackBackend::openSampleSource(const std::string &fileName) {
    return audiere::defaultBackend().openSampleSource(fileName);
}

audiere::OutputStream *LoopbackBackend::openSound(audiere::AudioDevice *device,
                                                  audiere::SampleSource *source) {
    return audiere::defaultBackend().openSound(device, source);
}

int LoopbackBackend::quietAfterQuickFadeMs(audiere::AudioDevice *device) {
    return audiere::defaultBackend().quietAfterQuickFadeMs(device);
}

std::vector<float> placed(const std::vector<float> &x, std::int64_t frames,
                          const std::vector<Placement> &copies) {
    std::vector<float> out(static_cast<std::size_t>(frames), 0.0f);
    for (const Placement &p : copies) {
        // Each copy stops at the timeline's end, at its cut, or at the end of x, whichever comes
        // first; overlapping copies add.
        std::int64_t end = std::min({frames, p.cut, p.start + static_cast<std::int64_t>(x.size())});
        for (std::int64_t f = p.start; f < end; ++f)
            out[f] += x[f - p.start] * p.gain;
    }
    return out;
}

std::vector<float> exactRamp(int frames, int channels, int step) {
    std::vector<float> x;
    x.reserve(static_cast<std::size_t>(frames) * channels);
    // Values run from -10000 to 9999 over 32768, so 16-bit PCM stores them exactly; each channel
    // is offset by 1000.
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            x.push_back(static_cast<float>((f * step + c * 1000) % 20000 - 10000) / 32768.0f);
    return x;
}

} // namespace testing_support
