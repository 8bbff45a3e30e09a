// A sound file opened for decoding: only a regular file, through libsndfile,
// with the reason it did not open.
#pragma once

#include <AL/al.h>
#include <sndfile.h>
#include <string>
#include <utility>

#include "audio/audio.h"
#include "audio/sound_decode.h"

namespace audiere::al {

// The file's descriptor, closed after libsndfile is done with it.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor &&o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Descriptor &operator=(Descriptor &&) = delete;
    ~Descriptor();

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
    bool decodeInto(ALuint buffer, bool keepMono);
    bool mono() const { return info_.channels == 1; }

  private:
    std::string name_;
    Descriptor fd_; // declared before file_, so closed after it
    SndfilePtr file_;
    SF_INFO info_;
};

// The source of a file's sound; null with the reason recorded.
SampleSource *openSource(const std::string &fileName);

} // namespace audiere::al
