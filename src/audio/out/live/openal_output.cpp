#include "audio/out/live/openal_output.h"

#include <AL/alext.h>
#include <cstdint>

#include "audio/out/live/thread_priority.h"
#include "sys/io.h"

namespace audiere {
namespace {

// The device clock stands at the periods mixed first until the output takes
// them (PulseAudio: some 30 ms after the stream starts); once it moves on,
// sounds are heard after the same delay.
struct Watched : Output {
    ALCdevice *device = nullptr;
    LPALCGETINTEGER64VSOFT clock = nullptr;
    ALCint64SOFT lastClock = 0;
    std::int64_t lastRead = 0; // ms; 0 before the first reading
    int moves = 0;
    bool running = false;
};

std::unique_ptr<Output> open(std::string &) {
    return std::make_unique<Watched>();
}

bool start(Output &output, ALCdevice *device, const MixFrames &, std::string &) {
    auto &w = static_cast<Watched &>(output);
    w.device = device;
    if (alcIsExtensionPresent(device, "ALC_SOFT_device_clock"))
        w.clock = reinterpret_cast<LPALCGETINTEGER64VSOFT>(
            alcGetProcAddress(device, "alcGetInteger64vSOFT"));
    return true;
}

// The clock has moved twice between readings a millisecond or more apart:
// the mixer fills the first periods in one burst, which moves it once (twice
// only if the burst is cut across a reading); a running output moves it a
// period at a time. Without the clock, it is taken as running.
bool running(Output &output) {
    auto &w = static_cast<Watched &>(output);
    if (w.running || !w.clock)
        return true;
    // CLOCK_MONOTONIC: the program's clock may be a test's.
    const std::int64_t t = platform::monotonicMs();
    if (t < w.lastRead + 1)
        return false;
    ALCint64SOFT now = 0;
    w.clock(w.device, ALC_DEVICE_CLOCK_SOFT, 1, &now);
    if (w.lastRead > 0 && now != w.lastClock)
        ++w.moves;
    w.lastClock = now;
    w.lastRead = t;
    w.running = w.moves >= 2;
    // By now the mixer has raised itself, if it may, and the PulseAudio
    // output's mainloop thread exists.
    if (w.running)
        shareRealtimeWith("threaded-ml");
    return w.running;
}

} // namespace

const OutputOps kOpenalOutput = {"openal", kOwnDevice, open, start, running};

} // namespace audiere
