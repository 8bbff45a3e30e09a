// An OpenAL Soft device and its context, on one output: the decoded buffers
// it keeps per file name, whether its output runs, and the frames it mixes
// on request.
#pragma once

#ifndef AL_ALEXT_PROTOTYPES
#define AL_ALEXT_PROTOTYPES // the loopback device's render call
#endif
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "audio/al_fades.h"
#include "audio/al_source.h"
#include "audio/audio.h"
#include "audio/audio_openal.h"
#include "audio/out/output.h"

namespace audiere::al {

// As many sources as any key map asks for. OpenAL Soft allocates them as
// they are made; the attribute only lifts its default limit of 256, and
// holds unless the user's own configuration sets "sources".
constexpr ALCint kSourceLimit = 1 << 20;

// A decoded file and the gain its sounds play at to sound at its level.
struct Decoded {
    ALuint buffer = 0;
    float gain = 1;
};

class Device : public AudioDevice {
  public:
    // device and context: what the output's sounds are mixed on; loopback:
    // whether it mixes only when asked. monoGain: what a mono buffer's
    // sounds need on this device; 0 when mono is kept as two channels here.
    Device(const OutputOps &ops, std::unique_ptr<Output> output, ALCdevice *device,
           ALCcontext *context, bool loopback, float monoGain);
    ~Device() override;

    // Starts the output, which from now on may ask for frames; false with
    // why when it does not start.
    bool start(std::string &why);

    // Several devices may be open; AL calls go to the current context.
    void makeCurrent() {
        if (alcGetCurrentContext() != context_)
            alcMakeContextCurrent(context_);
    }

    // The decoded buffer of the source's file, shared by every sound of that
    // file name on this device; buffer 0 when it cannot be decoded.
    Decoded buffer(Source &source);

    // Sounds started before the output runs are heard later than those
    // started after (a sound server takes a new stream's frames only some
    // periods after it starts). Loading usually sees it start; otherwise
    // this waits, a fifth of a second after the open at most.
    void awaitRunning();
    // Lets the output take a reading (loading may see it start).
    void watchClock() { running(); }
    // Whether the output takes the mixed frames, as its readings so far say.
    bool running() { return ops_.running(*output_); }

    OpenalDeviceInfo info();

    // The one place where a loopback device's frames are mixed: whoever
    // takes them (the PipeWire stream's thread, the render tool) comes here.
    // The fades of its sounds are stepped here, to the frame.
    bool render(float *out, int frames) {
        if (!loopback_ || frames < 0)
            return false;
        if (frames > 0)
            fades_->render(out, frames);
        return true;
    }
    // Its sounds' fades; its lock is held by every call on a source.
    Fades &fades() { return *fades_; }

  private:
    const OutputOps &ops_;
    std::unique_ptr<Output> output_;
    ALCdevice *device_;
    ALCcontext *context_;
    bool loopback_;
    float monoGain_;
    std::int64_t opened_;
    std::map<std::string, Decoded> buffers_;
    std::unique_ptr<Fades> fades_;
};

} // namespace audiere::al
