// An OpenAL Soft device and its context: the decoded buffers it keeps per
// file name, whether its output runs, and the frames it mixes on request.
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

#include "audio/al_source.h"
#include "audio/audio.h"
#include "audio/audio_openal.h"
#include "audio/out/fed_output.h"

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
    // monoGain: what a mono buffer's sounds need on this device; 0 when mono
    // is kept as two channels here.
    Device(ALCdevice *device, ALCcontext *context, bool loopback, float monoGain);
    ~Device() override;

    // Several devices may be open; AL calls go to the current context.
    void makeCurrent() {
        if (alcGetCurrentContext() != context_)
            alcMakeContextCurrent(context_);
    }

    // The decoded buffer of the source's file, shared by every sound of that
    // file name on this device; buffer 0 when it cannot be decoded.
    Decoded buffer(Source &source);

    // The device clock stands at the periods mixed first until the output
    // takes them (PulseAudio: some 30 ms after the stream starts); once it
    // moves on, sounds are heard after the same delay. Loading usually sees
    // that; otherwise this waits, a fifth of a second after the open at most.
    void awaitRunning();
    // Takes a reading of the device clock (loading may see the output start).
    void watchClock();
    // Whether the output takes the mixed periods, as the readings so far say.
    bool running() const;

    OpenalDeviceInfo info();

    // A loopback device's frames go to output from now on.
    void feed(std::unique_ptr<FedOutput> output) { feed_ = std::move(output); }

    bool render(float *out, int frames) {
        if (!loopback_ || frames < 0)
            return false;
        if (frames > 0)
            alcRenderSamplesSOFT(device_, out, frames);
        return true;
    }

  private:
    ALCdevice *device_;
    ALCcontext *context_;
    bool loopback_;
    float monoGain_;
    LPALCGETINTEGER64VSOFT clock_;
    ALCint64SOFT lastClock_ = 0;
    std::int64_t lastRead_ = 0; // ms; 0 before the first reading
    int moves_ = 0;
    bool running_ = false;
    std::int64_t opened_;
    std::map<std::string, Decoded> buffers_;
    std::unique_ptr<FedOutput> feed_;
};

} // namespace audiere::al
