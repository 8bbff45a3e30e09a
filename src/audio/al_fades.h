// The fades of a device's sounds: a damper's, a quick stop's, the fade before
// a restart. On a loopback device they are stepped inside its render, to the
// frame, so that a render and a playback on the same device agree sample for
// sample; on OpenAL Soft's own device, which mixes on a thread of its own, a
// thread of the device steps them by the clock.
#pragma once

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/envelope.h"

namespace audiere::al {

// What a fade needs of a sound: its source, and its gain as it plays.
class Faded {
  public:
    virtual ALuint alSource() const = 0;
    // The volume times its note's gain times its file's: AL_GAIN unfaded.
    virtual float fullGain() const = 0;
    // The note a restart starts, at its note's gain.
    virtual void startNote(float noteGain) = 0;

  protected:
    ~Faded() = default;
};

class Fades {
  public:
    // rate: the device's; loopback: whether it mixes only in render;
    // periodFrames: OpenAL Soft's mixing update on its own device.
    Fades(ALCdevice *device, ALCcontext *context, int rate, bool loopback, int periodFrames);
    ~Fades();
    Fades(const Fades &) = delete;
    Fades &operator=(const Fades &) = delete;

    // Held by every call that touches a source: the fades run on the
    // output's thread or the device's own.
    std::mutex &lock() { return mutex_; }

    // The calls below are made with lock() held.
    // Fades s out over ms along fade and stops it; a fade under way that
    // ends sooner goes on; during a restart's fade, it waits for the note the
    // restart starts.
    void fadeOut(Faded &s, Fade fade, int ms);
    // Fades s out quickly, then starts it from the beginning at noteGain,
    // fadeMs after now.
    void restart(Faded &s, float noteGain, int fadeMs);
    // s plays, stops or goes: its fade, if any, is over.
    void cancel(const Faded &s);
    bool fading(const Faded &s) const;

    // A loopback device's frames, its fades stepped to the frame (takes lock()).
    void render(float *out, int frames);
    // How long after a quick fade begins its sound is silent.
    int quietAfterQuickFadeMs() const;

  private:
    struct Entry {
        Faded *sound;
        Fade fade;
        std::int64_t start;  // the frame it begins at
        std::int64_t length; // frames
        float from;          // the gain it starts from, as a share of the full gain
        bool restart = false;
        float restartGain = 1;
        bool then = false; // a fade asked for the note the restart starts
        Fade thenFade = Fade::Damper;
        int thenMs = 0;
    };
    float share(const Entry &e, std::int64_t frame) const;
    std::int64_t now() const;
    std::int64_t nextKnot(std::int64_t frame) const;
    void setGains(std::int64_t frame);
    void finish(std::int64_t frame, std::int64_t tail);
    void ensureContext();
    void watch();
    void run();
    Entry *find(const Faded &s);

    ALCdevice *device_;
    ALCcontext *context_;
    int rate_;
    bool loopback_;
    int period_; // frames
    std::int64_t step_;
    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::int64_t frame_ = 0;   // loopback: frames rendered so far
    std::int64_t epochNs_ = 0; // own device: the clock's frame 0
    std::thread::id owner_;    // the thread the device was made on
    // OpenAL Soft's own device: the thread that steps the fades.
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace audiere::al
