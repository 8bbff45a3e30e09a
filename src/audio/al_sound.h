// One sound of an OpenAL Soft device: an AL source over its file's buffer.
#pragma once

#include <AL/al.h>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/al_device.h"

namespace audiere::al {

// Every call takes the device's fades' lock: a fade may step the source from
// the output's thread.
class Sound : public OutputStream, private Faded {
  public:
    // gain: what the sound needs to play at its file's level.
    Sound(Device *device, ALuint source, float gain)
        : device_(device), source_(source), gain_(gain) {}
    ~Sound() override {
        Lock l(device_.get());
        device_->fades().cancel(*this);
        alSourceStop(source_);
        alDeleteSources(1, &source_);
    }

    // From the beginning, whether it was playing, ended or stopped.
    void play() override { start(1); }
    void stop() override {
        Lock l(device_.get());
        device_->fades().cancel(*this);
        alSourceStop(source_);
        alSourcef(source_, AL_GAIN, fullGain());
    }
    bool isPlaying() override {
        Lock l(device_.get());
        return playing();
    }
    // Back to the beginning; a playing sound goes on from there.
    void reset() override {
        Lock l(device_.get());
        if (playing()) {
            device_->fades().cancel(*this);
            startNote(1);
        } else {
            alSourceRewind(source_);
        }
    }
    void setRepeat(bool repeat) override {
        Lock l(device_.get());
        alSourcei(source_, AL_LOOPING, repeat ? AL_TRUE : AL_FALSE);
    }
    // Never louder than the file: the volume is clamped to 1 before the
    // file's own gain. A negative (or NaN) volume is silence. A fade under
    // way goes on from the new volume.
    void setVolume(float volume) override {
        Lock l(device_.get());
        volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
        if (!device_->fades().fading(*this))
            alSourcef(source_, AL_GAIN, fullGain());
    }
    void start(float noteGain) override {
        Lock l(device_.get());
        device_->fades().cancel(*this);
        startNote(noteGain);
    }
    void restart(float noteGain, int fadeMs) override {
        Lock l(device_.get());
        if (playing())
            device_->fades().restart(*this, noteGain, fadeMs);
        else
            startNote(noteGain);
    }
    void fadeOut(int ms, Fade fade) override {
        Lock l(device_.get());
        if (playing() || device_->fades().fading(*this))
            device_->fades().fadeOut(*this, fade, ms);
    }

    // Frames of its buffer at rate, rounded up.
    std::int64_t frames(int rate) {
        device_->makeCurrent();
        ALint buffer = 0, size = 0, channels = 0, bits = 0, frequency = 0;
        alGetSourcei(source_, AL_BUFFER, &buffer);
        alGetBufferi(static_cast<ALuint>(buffer), AL_SIZE, &size);
        alGetBufferi(static_cast<ALuint>(buffer), AL_CHANNELS, &channels);
        alGetBufferi(static_cast<ALuint>(buffer), AL_BITS, &bits);
        alGetBufferi(static_cast<ALuint>(buffer), AL_FREQUENCY, &frequency);
        if (channels < 1 || bits < 8 || frequency < 1)
            return 0;
        const std::int64_t n = size / (channels * bits / 8);
        return (n * rate + frequency - 1) / frequency;
    }

  private:
    struct Lock {
        explicit Lock(Device *d) : l(d->fades().lock()) { d->makeCurrent(); }
        std::lock_guard<std::mutex> l;
    };
    bool playing() {
        ALint state = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }
    ALuint alSource() const override { return source_; }
    float fullGain() const override { return volume_ * note_ * gain_; }
    void startNote(float noteGain) override {
        note_ = std::isnan(noteGain) ? 0.0f : std::clamp(noteGain, 0.0f, 1.0f);
        alSourcef(source_, AL_GAIN, fullGain());
        alSourcePlay(source_);
    }

    RefPtr<Device> device_;
    ALuint source_;
    float gain_;
    float volume_ = 1;
    float note_ = 1;
};

// A sound of src's file on dev; null with the reason recorded.
OutputStream *openSoundOn(Device &dev, Source &src);

} // namespace audiere::al
