// The sound library the program was written against, rebuilt on OpenAL Soft
// and libsndfile: same entry points, same reference-counted objects.
#pragma once

#include <string>

#include "audio/envelope.h"

namespace audiere {

class RefCounted {
  public:
    RefCounted() = default;
    RefCounted(const RefCounted &) = delete;
    RefCounted &operator=(const RefCounted &) = delete;
    void ref() { ++count_; }
    void unref() {
        if (--count_ == 0)
            delete this;
    }

  protected:
    virtual ~RefCounted() = default;

  private:
    int count_ = 0;
};

// Holds one reference for as long as it lives.
template <class T> class RefPtr {
  public:
    RefPtr() = default;
    RefPtr(T *p) : p_(p) {
        if (p_)
            p_->ref();
    }
    RefPtr(const RefPtr &o) : RefPtr(o.p_) {}
    RefPtr(RefPtr &&o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    RefPtr &operator=(RefPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~RefPtr() {
        if (p_)
            p_->unref();
    }
    T *get() const { return p_; }
    T *operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T *p_ = nullptr;
};

class AudioDevice : public RefCounted {};

class SampleSource : public RefCounted {
  public:
    virtual const std::string &fileName() const = 0;
};

class OutputStream : public RefCounted {
  public:
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() = 0;
    virtual void reset() = 0;
    virtual void setRepeat(bool repeat) = 0;
    virtual void setVolume(float volume) = 0;

    // Beyond the library: the touch of a note. play and reset start a note
    // at the volume; start does so at noteGain times the volume (a velocity),
    // cutting off a note still sounding, as reset does.
    virtual void start(float noteGain) = 0;
    // Fades a playing sound out over fadeMs, then starts it from the
    // beginning at noteGain; one that is not playing starts at once.
    virtual void restart(float noteGain, int fadeMs) = 0;
    // Fades a playing sound to silence over ms and stops it; a fade under way
    // that ends sooner goes on. Asked while a restart fades, it is for the
    // note the restart starts. Nothing for a sound that is not playing.
    virtual void fadeOut(int ms, Fade fade) = 0;
};

using AudioDevicePtr = RefPtr<AudioDevice>;
using SampleSourcePtr = RefPtr<SampleSource>;
using OutputStreamPtr = RefPtr<OutputStream>;

// Each returns null when the object cannot be made; nothing throws.
AudioDevice *AdrOpenDevice(const char *name = nullptr, const char *parameters = nullptr);
SampleSource *AdrOpenSampleSource(const char *fileName, int fileFormat = 0);
OutputStream *AdrOpenSound(AudioDevice *device, SampleSource *source, bool streaming);

// Why the last AdrOpenSampleSource or AdrOpenSound gave null. A null source
// handed to AdrOpenSound keeps the source's reason.
enum class OpenFailure {
    None,
    NoDevice,      // no device to play on; the file itself may be fine
    NoFile,        // no such file
    Unreadable,    // there, but it may not be read
    NotSound,      // not a regular file, or not a format this build decodes
    TooLong,       // more samples than one buffer holds
    TooManySounds, // the device has no voice left for it
    OutOfMemory,   // no memory for its samples
};
OpenFailure lastOpenFailure();
// What a decoder found wrong with a file that it could not read.
enum class FileFault {
    None,
    Empty,         // not one byte
    UnknownFormat, // no format the decoder knows
    CutShort,      // a known format, broken or cut short inside its headers
    Encoding,      // a known container holding an encoding the decoder lacks
    NoFrames,      // not one whole frame of sound
    Library,       // refused for another reason: the library's words say which
};
// What lies behind the last failure: the errno (or a code of sys/files.h),
// or a decoder's fault; text holds a library's own words as a quoted detail
// (libsndfile: "Format not recognised") or, for a device, the Polish account
// of the outputs tried. All empty when nothing more is known.
struct OpenFailureDetail {
    int errnum = 0;
    FileFault fault = FileFault::None;
    std::string text;
};
const OpenFailureDetail &lastOpenFailureDetail();

// Returns once the device's output is running, at most a fifth of a second
// after it opened. A sound server takes samples only some periods after its
// stream starts, and a sound started before then is heard later than those
// started after it: a mode calls this when its sounds are loaded, before the
// first key can play one.
void awaitOutput(AudioDevice *device);
// How long after a quick fade (kQuickFadeMs) begins its sound is silent on
// the device: a mode that ends waits this long before it releases its sounds.
int quietAfterQuickFadeMs(AudioDevice *device);

// For backends: the reason of the open under way, with what lies behind it.
void setOpenFailure(OpenFailure failure, int errnum = 0, std::string detail = {});
// For backends: a file that is no sound this build can decode, and why.
void setFileFault(FileFault fault, std::string words = {});

// Where the three entry points get their objects: OpenAL by default, a fake in tests.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual AudioDevice *openDevice() = 0;
    virtual SampleSource *openSampleSource(const std::string &fileName) = 0;
    virtual OutputStream *openSound(AudioDevice *device, SampleSource *source) = 0;
    virtual void awaitOutput(AudioDevice *) {}
    virtual int quietAfterQuickFadeMs(AudioDevice *) { return kQuickFadeMs; }
};

// Null restores the OpenAL backend.
void setBackend(Backend *backend);
// What plays when no backend is set: OpenAL Soft and libsndfile.
Backend &defaultBackend();

} // namespace audiere
