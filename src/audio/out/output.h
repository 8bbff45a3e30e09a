// Where a device's mixed sound goes, each output behind one table of
// operations: OpenAL Soft's own devices, which mix on OpenAL's own thread;
// the program's PipeWire stream, which takes the frames of a loopback device
// from a thread of its own (both in audio/out/live, for the program only);
// and the render tool's offline device, a loopback device mixed on demand
// (offline.h). The device itself, with its context, buffers and render, is
// audio's (al_device); it reaches its output only through this table.
#pragma once

#include <AL/alc.h>
#include <functional>
#include <memory>
#include <string>

namespace audiere {

// Fills out with frames frames of interleaved stereo floats: a loopback
// device's render. An output that asks for frames calls it from its own
// real-time thread: it must not wait on a lock that the main thread holds
// for long.
using MixFrames = std::function<void(float *out, int frames)>;

// What an open output keeps; each output keeps its own in a type of its own.
// Destroying it stops the output: no call of the mixer after that returns.
// The OpenAL Soft device is not its to close.
class Output {
  public:
    virtual ~Output() = default;
};

// The device an output's sounds are mixed on, as OutputOps::rate gives it.
constexpr int kOwnDevice = 0;  // OpenAL Soft's own output device
constexpr int kRateAsked = -1; // a loopback device at the rate its opener asks for

// One output's operations, as its file defines them once.
struct OutputOps {
    const char *name; // as BRZDEKOMAT_OUTPUT names it, or "offline"
    // kOwnDevice, kRateAsked, or the rate of the loopback device whose frames
    // the output takes.
    int rate;
    // What the output needs before its device is made (a sound server that
    // answers); null, with why in Polish (naming the output), when it gives
    // nothing.
    std::unique_ptr<Output> (*open)(std::string &why);
    // Once the device has its context: the output starts, taking its frames
    // from mix if it asks for them; false, with why, when it does not start.
    bool (*start)(Output &output, ALCdevice *device, const MixFrames &mix, std::string &why);
    // Whether the output takes what is mixed: a sound started from now on is
    // heard after the output's own latency. It may take a reading to know.
    bool (*running)(Output &output);
};

// A library's words as the detail of a Polish reason: its name, then its
// message in quotes, without the message's closing full stop.
std::string libraryWords(const char *library, const char *message);

} // namespace audiere
