#include "audio/al_source.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

#include "audio/al_storage.h"
#include "sys/files.h"
#include "text/charset.h"

namespace audiere::al {
namespace {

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

} // namespace

Descriptor::~Descriptor() {
    if (fd_ >= 0)
        close(fd_);
}

bool Source::decodeInto(ALuint buffer, bool keepMono) {
    return sf_seek(file_.get(), 0, SEEK_SET) == 0 &&
           fillBuffer(buffer, file_.get(), info_, keepMono);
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

} // namespace audiere::al
