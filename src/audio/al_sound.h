// One sound of an OpenAL Soft device: an AL source over its file's buffer.
#pragma once

#include <AL/al.h>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/al_device.h"

namespace audiere::al {

class Sound : public OutputStream {
  public:
    // gain: what the sound needs to play at its file's level.
    Sound(Device *device, ALuint source, float gain)
        : device_(device), source_(source), gain_(gain) {}
    ~Sound() override {
        device_->makeCurrent();
        alSourceStop(source_);
        alDeleteSources(1, &source_);
    }

    // From the beginning, whether it was playing, ended or stopped.
    void play() override {
        device_->makeCurrent();
        alSourcePlay(source_);
    }
    void stop() override {
        device_->makeCurrent();
        alSourceStop(source_);
    }
    bool isPlaying() override {
        device_->makeCurrent();
        ALint state = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }
    // Back to the beginning; a playing sound goes on playing from there.
    void reset() override {
        device_->makeCurrent();
        if (isPlaying())
            alSourcePlay(source_);
        else
            alSourceRewind(source_);
    }
    void setRepeat(bool repeat) override {
        device_->makeCurrent();
        alSourcei(source_, AL_LOOPING, repeat ? AL_TRUE : AL_FALSE);
    }
    // Never louder than the file: the volume is clamped to 1 before the
    // file's own gain. A negative (or NaN) volume is silence.
    void setVolume(float volume) override {
        device_->makeCurrent();
        volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
        alSourcef(source_, AL_GAIN, volume_ * note_ * gain_);
    }
    // PLACEHOLDER until the device's fades land.
    void start(float noteGain) override {
        device_->makeCurrent();
        note_ = noteGain;
        alSourcef(source_, AL_GAIN, volume_ * note_ * gain_);
        alSourcePlay(source_);
    }
    void restart(float noteGain, int) override { start(noteGain); }
    void fadeOut(int, Fade) override { stop(); }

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
    RefPtr<Device> device_;
    ALuint source_;
    float gain_;
    float volume_ = 1;
    float note_ = 1;
};

// A sound of src's file on dev; null with the reason recorded.
OutputStream *openSoundOn(Device &dev, Source &src);

} // namespace audiere::al
