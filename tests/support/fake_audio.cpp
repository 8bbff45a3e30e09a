/*
 * Stands in for the audio backend. It registers itself on construction and unregisters on
 * destruction, and hands out fake devices, sample sources and sounds instead of real audio. Every
 * object shares one State through shared_ptr: it logs each call with the platform clock's time and
 * counts the live objects, so tests can check the call order and leaks even after FakeAudio is
 * gone. A sound plays only on paper: its state is worked out from start, fade-end and length
 * timestamps on that clock. The public fields noDevice, missing, failures, soundFailures, voices,
 * lengthMs and defaultLengthMs decide which opens fail and how long each sound lasts.
 */
#include "support/fake_audio.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <ostream>

#include "sys/clock.h"

namespace testing_support {
namespace {
class FakeSound;
}

struct FakeAudio::State {
    std::vector<AudioCall> calls;
    // outliving counts sounds that were still open when their device was destroyed.
    int devices = 0, sources = 0, sounds = 0, outliving = 0;
    // Every sound not yet destroyed, so playing() can ask them by file name.
    std::set<FakeSound *> live;

    void record(std::string op, std::string file = "", float value = 0) {
        calls.push_back({platform::clock().nowMs(), std::move(op), std::move(file), value});
    }
};

namespace {

using State = FakeAudio::State;

// Sounds still open on a device, and whether the device is still there.
struct DeviceLife {
    // Shared by a device and its sounds, so a sound can still update the count after its device is
    // gone.
    bool alive = true;
    int sounds = 0;
};

class FakeDevice : public audiere::AudioDevice {
  public:
    explicit FakeDevice(std::shared_ptr<State> s) : state(std::move(s)) { ++state->devices; }
    ~FakeDevice() override {
        --state->devices;
        // Each sound still open at this point is added to outliving.
        state->outliving += life->sounds;
        life->alive = false;
        state->record("releaseDevice");
    }
    std::shared_ptr<State> state;
    std::shared_ptr<DeviceLife> life = std::make_shared<DeviceLife>();
};

class FakeSource : public audiere::SampleSource {
  public:
    FakeSource(std::shared_ptr<State> s, std::string file)
        : state(std::move(s)), file_(std::move(file)) {
        ++state->sources;
    }
    ~FakeSource() override {
        --state->sources;
        state->record("releaseSource", file_);
    }
    const std::string &fileName() const override { return file_; }
    std::shared_ptr<State> state;

  private:
    std::string file_;
};

// Plays from startedAt for its length, or on and on while repeating.
class FakeSound : public audiere::OutputStream {
  public:
    FakeSound(std::shared_ptr<State> s, std::shared_ptr<DeviceLife> d, std::string file,
              std::int64_t length)
        : state(std::move(s)), device(std::move(d)), file(std::move(file)), length(length) {
        ++state->sounds;
        ++device->sounds;
        state->live.insert(this);
    }
    ~FakeSound() override {
        --state->sounds;
        --device->sounds;
        state->live.erase(this);
        state->record("releaseSound", file);
    }

    // Starts from the beginning at the current time and cancels any pending fade.
    void play() override {
        state->record("play", file);
        startedAt = now();
        endsAt.reset();
    }
    void stop() override {
        state->record("stop", file);
        startedAt.reset();
    }
    // The answer is logged as the call's value, 1 or 0.
    bool isPlaying() override {
        bool p = playingNow();
        state->record("isPlaying", file, p);
        return p;
    }
    // Rewinds; only a playing sound goes on from the beginning.
    void reset() override {
        bool p = playingNow();
        state->record("reset", file);
        if (p) {
            startedAt = now();
            endsAt.reset();
        }
    }
    void setRepeat(bool r) override {
        state->record("setRepeat", file, r);
        // Turning repeat off mid-play makes the current pass the last one. With length 1000, a
        // start at 0 and now at 2500, startedAt becomes 2000, so the sound ends at 3000.
        if (repeat && !r && playingNow() && length > 0) // the pass under way is the last
            *startedAt = now() - (now() - *startedAt) % length;
        repeat = r;
    }
    void setVolume(float v) override { state->record("setVolume", file, v); }
    void start(float gain) override {
        state->record("start", file, gain);
        startedAt = now();
        endsAt.reset();
    }
    // Silent while the fade runs, then from the beginning.
    void restart(float gain, int fadeMs) override {
        bool p = playingNow();
        state->record("restart", file, gain);
        startedAt = now() + (p ? fadeMs : 0);
        endsAt.reset();
    }
    // The fade ends ms after now, or after a start still in the future. A shorter fade already
    // pending is kept. A sound that is not playing is only logged.
    void fadeOut(int ms, audiere::Fade fade) override {
        state->record(fade == audiere::Fade::Quick ? "fadeOutQuick" : "fadeOut", file,
                      static_cast<float>(ms));
        if (!playingNow())
            return;
        std::int64_t end = std::max(now(), *startedAt) + ms;
        if (!endsAt || end < *endsAt)
            endsAt = end;
    }

    // False before any start and once a fade's end is reached. Otherwise true while repeating, or
    // until startedAt plus length.
    bool playingNow() const {
        if (!startedAt || (endsAt && now() >= *endsAt))
            return false;
        return repeat || now() < *startedAt + length;
    }

    std::shared_ptr<State> state;
    std::shared_ptr<DeviceLife> device;
    std::string file;
    std::int64_t length;

  private:
    static std::int64_t now() { return platform::clock().nowMs(); }
    std::optional<std::int64_t> startedAt;
    std::optional<std::int64_t> endsAt; // where a fade silences it
    bool repeat = false;
};

} // namespace

// Prints a call in a readable form for gtest failure messages.
std::ostream &operator<<(std::ostream &os, const AudioCall &c) {
    return os << "{" << c.at << " " << c.op << " \"" << c.file << "\" " << c.value << "}";
}

FakeAudio::FakeAudio() : state_(std::make_shared<State>()) {
    audiere::setBackend(this);
}

FakeAudio::~FakeAudio() {
    audiere::setBackend(nullptr);
}

const std::vector<AudioCall> &FakeAudio::calls() const {
    return state_->calls;
}

// Keeps only the listed operations, as "op file" or, with withTime, prefixed by the time, e.g.
// "120 play a.wav".
std::vector<std::string> FakeAudio::trace(const std::set<std::string> &ops, bool withTime) const {
    std::vector<std::string> v;
    for (const AudioCall &c : calls())
        if (ops.count(c.op))
            v.push_back((withTime ? std::to_string(c.at) + " " : "") + c.op + " " + c.file);
    return v;
}

std::vector<AudioCall> FakeAudio::calls(const std::string &op) const {
    std::vector<AudioCall> out;
    for (const AudioCall &c : state_->calls)
        if (c.op == op)
            out.push_back(c);
    return out;
}

void FakeAudio::clearCalls() {
    state_->calls.clear();
}

int FakeAudio::liveDevices() const {
    return state_->devices;
}
int FakeAudio::liveSources() const {
    return state_->sources;
}
int FakeAudio::liveSounds() const {
    return state_->sounds;
}
int FakeAudio::soundsOutlivingDevice() const {
    return state_->outliving;
}

// True if any live sound for that file is playing now.
bool FakeAudio::playing(const std::string &file) const {
    for (FakeSound *s : state_->live)
        if (s->file == file && s->playingNow())
            return true;
    return false;
}

// The logged value says whether a device was returned.
audiere::AudioDevice *FakeAudio::openDevice() {
    state_->record("openDevice", "", !noDevice);
    return noDevice ? nullptr : new FakeDevice(state_);
}

audiere::SampleSource *FakeAudio::openSampleSource(const std::string &fileName) {
    // A file in failures gets its own failure; one only in missing reports no such file with
    // ENOENT.
    bool ok = !missing.count(fileName) && !failures.count(fileName);
    state_->record("openSource", fileName, ok);
    if (!ok) {
        // A missing file is what the system says of it: no such file.
        if (failures.count(fileName))
            audiere::setOpenFailure(failures.at(fileName));
        else
            audiere::setOpenFailure(audiere::OpenFailure::NoFile, ENOENT);
    }
    return ok ? new FakeSource(state_, fileName) : nullptr;
}

audiere::OutputStream *FakeAudio::openSound(audiere::AudioDevice *device,
                                            audiere::SampleSource *source) {
    auto *d = dynamic_cast<FakeDevice *>(device);
    auto *s = dynamic_cast<FakeSource *>(source);
    using audiere::OpenFailure;
    // A name in soundFailures fails with its failure. Otherwise a nonnegative voices caps the live
    // sounds: with voices 2 and two sounds open, the third gets TooManySounds. A negative voices
    // sets no limit.
    OpenFailure why = !s                                        ? OpenFailure::None
                      : soundFailures.count(s->fileName())      ? soundFailures.at(s->fileName())
                      : voices >= 0 && state_->sounds >= voices ? OpenFailure::TooManySounds
                                                                : OpenFailure::None;
    // The logged value is true only when a sound is actually created.
    state_->record("openSound", source ? source->fileName() : "",
                   d && s && why == OpenFailure::None);
    // A null or foreign device or source gives no sound and sets no failure.
    if (!d || !s)
        return nullptr;
    if (why != OpenFailure::None) {
        audiere::setOpenFailure(why);
        return nullptr;
    }
    // The length comes from lengthMs by file name, else defaultLengthMs.
    auto it = lengthMs.find(s->fileName());
    std::int64_t length = it != lengthMs.end() ? it->second : defaultLengthMs;
    return new FakeSound(state_, d->life, s->fileName(), length);
}

} // namespace testing_support
