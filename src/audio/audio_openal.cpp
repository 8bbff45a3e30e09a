// The device, sound and backend classes over OpenAL Soft: one device and
// context per open, one AL source per sound, one buffer per file name.
#include "audio/audio_openal.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "audio/al_storage.h"
#include "audio/alsoft_config.h"
#include "audio/mono_gain.h"
#include "audio/out/output_choice.h"
#include "audio/out/pipewire_output.h"
#include "audio/out/thread_priority.h"
#include "audio/quiet_stderr.h"
#include "audio/sound_decode.h"
#include "sys/files.h"
#include "sys/io.h"
#include "text/charset.h"

namespace audiere {
namespace {

// Whether every device but a loopback one puts out stereo, as the private
// config or the user's own asks; set at the first open.
bool stereoOutput = false;

// --- Objects -------------------------------------------------------------

// The file's descriptor, closed after libsndfile is done with it.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor &&o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Descriptor &operator=(Descriptor &&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            close(fd_);
    }

  private:
    int fd_;
};

class Source : public SampleSource {
  public:
    Source(std::string name, Descriptor fd, SndfilePtr file, SF_INFO info)
        : name_(std::move(name)), fd_(std::move(fd)), file_(std::move(file)), info_(info) {}
    const std::string &fileName() const override { return name_; }
    // From the first frame, however often it is asked (one source may be
    // opened as sounds on several devices).
    bool decodeInto(ALuint buffer, bool keepMono) {
        return sf_seek(file_.get(), 0, SEEK_SET) == 0 &&
               fillBuffer(buffer, file_.get(), info_, keepMono);
    }
    bool mono() const { return info_.channels == 1; }

  private:
    std::string name_;
    Descriptor fd_; // declared before file_, so closed after it
    SndfilePtr file_;
    SF_INFO info_;
};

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
    Device(ALCdevice *device, ALCcontext *context, bool loopback, float monoGain)
        : device_(device), context_(context), loopback_(loopback), monoGain_(monoGain) {}
    ~Device() override {
        // No more mixing from the output's thread before the context goes.
        feed_.reset();
        // Every sound holds a reference to its device, so all sources are gone.
        makeCurrent();
        for (auto &[name, decoded] : buffers_)
            alDeleteBuffers(1, &decoded.buffer);
        alcMakeContextCurrent(nullptr);
        QuietStderr quiet;
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    // Several devices may be open; AL calls go to the current context.
    void makeCurrent() {
        if (alcGetCurrentContext() != context_)
            alcMakeContextCurrent(context_);
    }

    // The decoded buffer of the source's file, shared by every sound of that
    // file name on this device; buffer 0 when it cannot be decoded.
    Decoded buffer(Source &source) {
        auto it = buffers_.find(source.fileName());
        if (it != buffers_.end())
            return it->second;
        makeCurrent();
        alGetError();
        Decoded d;
        alGenBuffers(1, &d.buffer);
        if (ALenum e = alGetError(); e != AL_NO_ERROR) {
            setOpenFailure(OpenFailure::OutOfMemory, 0, std::string("OpenAL: ") + alGetString(e));
            return {};
        }
        const bool keepMono = monoGain_ > 0 && source.mono();
        if (!source.decodeInto(d.buffer, keepMono)) {
            alDeleteBuffers(1, &d.buffer);
            return {};
        }
        d.gain = keepMono ? monoGain_ : 1;
        buffers_.emplace(source.fileName(), d);
        return d;
    }

    // The device clock stands at the periods mixed first until the output
    // takes them (PulseAudio: some 30 ms after the stream starts); once it
    // moves on, sounds are heard after the same delay. Loading usually sees
    // that; otherwise this waits, a fifth of a second after the open at most.
    void awaitRunning() {
        // CLOCK_MONOTONIC: the program's clock may be a test's.
        while (!running() && platform::monotonicMs() < opened_ + 200)
            usleep(1000);
    }
    // Whether the clock has moved twice between readings a millisecond or
    // more apart. The mixer fills the first periods in one burst, which
    // moves it once (twice only if the burst is cut across a reading); a
    // running output moves it a period at a time.
    bool running() {
        if (feed_)
            return feed_->running();
        if (running_ || loopback_ || !clock_)
            return true;
        const std::int64_t t = platform::monotonicMs();
        if (t < lastRead_ + 1)
            return false;
        ALCint64SOFT now = 0;
        clock_(device_, ALC_DEVICE_CLOCK_SOFT, 1, &now);
        if (lastRead_ > 0 && now != lastClock_)
            ++moves_;
        lastClock_ = now;
        lastRead_ = t;
        running_ = moves_ >= 2;
        // By now the mixer has raised itself, if it may, and the PulseAudio
        // output's mainloop thread exists.
        if (running_)
            shareRealtimeWith("threaded-ml");
        return running_;
    }

    OpenalDeviceInfo info() {
        OpenalDeviceInfo i;
        i.decodedFiles = static_cast<int>(buffers_.size());
        makeCurrent();
        for (const auto &[name, decoded] : buffers_) {
            ALint size = 0;
            alGetBufferi(decoded.buffer, AL_SIZE, &size);
            i.decodedBytes += size;
        }
        alcGetIntegerv(device_, ALC_FREQUENCY, 1, &i.frequency);
        alcGetIntegerv(device_, ALC_REFRESH, 1, &i.refresh);
        return i;
    }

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
    LPALCGETINTEGER64VSOFT clock_ = alcIsExtensionPresent(device_, "ALC_SOFT_device_clock")
                                        ? reinterpret_cast<LPALCGETINTEGER64VSOFT>(
                                              alcGetProcAddress(device_, "alcGetInteger64vSOFT"))
                                        : nullptr;
    ALCint64SOFT lastClock_ = 0;
    std::int64_t lastRead_ = 0; // ms; 0 before the first reading
    int moves_ = 0;
    bool running_ = false;
    std::int64_t opened_ = platform::monotonicMs();
    std::map<std::string, Decoded> buffers_;
    std::unique_ptr<FedOutput> feed_;
};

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
        float gain = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
        alSourcef(source_, AL_GAIN, gain * gain_);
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
    RefPtr<Device> device_;
    ALuint source_;
    float gain_;
};

// A source that plays its buffer at the file's level: centred, no distance
// attenuation, at the decoded file's gain.
ALuint makeSource(const Decoded &decoded) {
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSourcef(source, AL_MAX_GAIN, std::max(1.0f, decoded.gain));
    alSourcef(source, AL_GAIN, decoded.gain);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(decoded.buffer));
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &source);
        return 0;
    }
    return source;
}

// The gain mono sounds need on the device; 0 where mono must be held as two
// channels: an output not known to be stereo (a loopback device's is), or
// HRTF, whose centre is no panning of the two sides.
float monoGainOf(ALCdevice *device, bool loopback) {
    if (!loopback && !stereoOutput)
        return 0;
    ALCint hrtf = ALC_FALSE;
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF"))
        alcGetIntegerv(device, ALC_HRTF_SOFT, 1, &hrtf);
    return hrtf == ALC_FALSE ? monoGain() : 0;
}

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

OpenFailure failureOfOpen(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return OpenFailure::NoFile;
    case EISDIR:
    case platform::kNotRegularFile:
        return OpenFailure::NotSound;
    default:
        return OpenFailure::Unreadable;
    }
}

// Only a regular file is opened: libsndfile's open of a FIFO waits for a
// writer for ever, and a device node or a directory is no sound.
SampleSource *openSource(const std::string &fileName) {
    // The name stays the program's; the file system sees the locale's.
    int error = 0;
    int fd = platform::openRegularFile(platform::pathToOpen(fileName), error);
    if (fd < 0) {
        setOpenFailure(failureOfOpen(error), error);
        return nullptr;
    }
    Descriptor owned(fd);
    SF_INFO info{};
    SndfilePtr file(sf_open_fd(fd, SFM_READ, &info, SF_FALSE));
    if (!file) {
        setOpenFailure(OpenFailure::NotSound, 0,
                       std::string("libsndfile: ") + sf_strerror(nullptr));
        return nullptr;
    }
    if (info.frames < 1 || info.channels < 1 || info.samplerate < 1) {
        setOpenFailure(OpenFailure::NotSound, 0, "nie ma w nim ani jednej próbki");
        return nullptr;
    }
    // SF_COUNT_MAX: the header gives no length (a cut-off Ogg file); decoding finds it.
    if (info.frames > kMaxFrames && info.frames != SF_COUNT_MAX) {
        setOpenFailure(OpenFailure::TooLong);
        return nullptr;
    }
    return new Source(fileName, std::move(owned), std::move(file), info);
}

// The ALC error of a device that did not open, for the failure's detail.
std::string alcReason(ALCdevice *device, const char *what) {
    ALCenum e = alcGetError(device);
    const ALCchar *text = e != ALC_NO_ERROR ? alcGetString(device, e) : nullptr;
    return std::string("OpenAL: ") + what + (text ? std::string(" (") + text + ")" : "");
}

// A loopback device that renders stereo floats at rate; null when OpenAL
// lacks the extension or the format.
ALCdevice *openLoopbackAlc(int rate) {
    ALCdevice *device = alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")
                            ? alcLoopbackOpenDeviceSOFT(nullptr)
                            : nullptr;
    if (device && !alcIsRenderFormatSupportedSOFT(device, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
        alcCloseDevice(device);
        return nullptr;
    }
    return device;
}

// The device and its context, or a null context with the reason recorded.
// rate 0: the default output device; otherwise a loopback device.
std::pair<ALCdevice *, ALCcontext *> openAlc(int rate) {
    QuietStderr quiet;
    std::vector<ALCint> attributes;
    ALCdevice *device = nullptr;
    if (rate > 0) {
        device = openLoopbackAlc(rate);
        attributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                      ALC_FLOAT_SOFT,           ALC_FREQUENCY,   rate};
    } else {
        device = alcOpenDevice(nullptr);
    }
    if (!device) {
        setOpenFailure(OpenFailure::NoDevice, 0,
                       rate > 0 ? "OpenAL: brak urządzenia zwrotnego (ALC_SOFT_loopback) dla " +
                                      std::to_string(rate) + " Hz"
                                : alcReason(nullptr, "alcOpenDevice"));
        return {nullptr, nullptr};
    }
    attributes.insert(attributes.end(),
                      {ALC_MONO_SOURCES, kSourceLimit, ALC_STEREO_SOURCES, kSourceLimit, 0});
    ALCcontext *context = alcCreateContext(device, attributes.data());
    if (!context) {
        setOpenFailure(OpenFailure::NoDevice, 0, alcReason(device, "alcCreateContext"));
        alcCloseDevice(device);
    }
    return {device, context};
}

// rate 0: the default output device; otherwise a loopback device that
// renders stereo floats at that rate.
Device *openAlDevice(int rate) {
    // OpenAL reads its configuration at its first call only, whichever kind
    // of device that opens.
    static bool configured = false;
    PrivateConfig privateConfig;
    if (!configured) {
        configured = true;
        privateConfig = installLowLatencyConfig();
        stereoOutput = privateConfig.stereoOutput;
    }
    auto [device, context] = openAlc(rate);
    removeLowLatencyConfig(privateConfig.path);
    if (!context)
        return nullptr;
    auto *result =
        new (std::nothrow) Device(device, context, rate > 0, monoGainOf(device, rate > 0));
    if (!result) {
        setOpenFailure(OpenFailure::OutOfMemory);
        QuietStderr quiet;
        alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    alcMakeContextCurrent(context);
    return result;
}

// A loopback device whose frames a PipeWire stream takes; null with the
// reason recorded when no server answers.
Device *openPipewireDevice() {
    Device *device = openAlDevice(kPipewireRate);
    if (!device)
        return nullptr;
    // Mixing needs no current context: the device is named in the call.
    std::string error;
    auto output = openPipewireOutput(
        [device](float *out, int frames) { device->render(out, frames); }, error);
    if (!output) {
        setOpenFailure(OpenFailure::NoDevice, 0, error);
        RefPtr<Device> release(device);
        return nullptr;
    }
    device->feed(std::move(output));
    return device;
}

AudioDevice *openOutputDevice() {
    switch (outputFromEnvironment()) {
    case OutputChoice::PipeWire:
        return openPipewireDevice();
    case OutputChoice::PipeWireOrOpenAL:
        if (Device *device = openPipewireDevice())
            return device;
        return openAlDevice(0);
    case OutputChoice::OpenAL:
        break;
    }
    return openAlDevice(0);
}

OutputStream *openSoundOn(Device &dev, Source &src) {
    Decoded decoded = dev.buffer(src);
    if (!decoded.buffer)
        return nullptr;
    dev.makeCurrent();
    dev.running(); // notes the clock: loading may see the output start
    ALuint alSource = makeSource(decoded);
    if (!alSource) {
        setOpenFailure(OpenFailure::TooManySounds);
        return nullptr;
    }
    auto *sound = new (std::nothrow) Sound(&dev, alSource, decoded.gain);
    if (!sound) {
        setOpenFailure(OpenFailure::OutOfMemory);
        alDeleteSources(1, &alSource);
    }
    return sound;
}

class OpenAL : public Backend {
  public:
    AudioDevice *openDevice() override {
        return guarded([] { return openOutputDevice(); });
    }
    SampleSource *openSampleSource(const std::string &fileName) override {
        return guarded([&] { return openSource(fileName); });
    }
    OutputStream *openSound(AudioDevice *device, SampleSource *source) override {
        auto *dev = dynamic_cast<Device *>(device);
        auto *src = dynamic_cast<Source *>(source);
        if (!dev || !src)
            return nullptr;
        return guarded([&] { return openSoundOn(*dev, *src); });
    }
    void awaitOutput(AudioDevice *device) override {
        if (auto *dev = dynamic_cast<Device *>(device))
            dev->awaitRunning();
    }
    AudioDevice *openLoopback(int rate) {
        return guarded([&] { return openAlDevice(rate); });
    }
};

OpenAL &backend() {
    static OpenAL b;
    return b;
}

} // namespace

Backend &defaultBackend() {
    return backend();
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
