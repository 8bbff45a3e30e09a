#include "audio/al_source.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "audio/al_storage.h"
#include "audio/out/output.h"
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

// Why libsndfile would not open the file: its public codes, and its words
// for the rest (its other codes are its own and change between versions).
void recordRefusal(bool empty) {
    if (empty) {
        setFileFault(FileFault::Empty);
        return;
    }
    switch (sf_error(nullptr)) {
    case SF_ERR_UNRECOGNISED_FORMAT:
        setFileFault(FileFault::UnknownFormat);
        return;
    case SF_ERR_MALFORMED_FILE:
        setFileFault(FileFault::CutShort);
        return;
    case SF_ERR_UNSUPPORTED_ENCODING:
        setFileFault(FileFault::Encoding);
        return;
    default:
        setFileFault(FileFault::Library, libraryWords("libsndfile", sf_strerror(nullptr)));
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
    struct stat st {};
    const bool empty = fstat(fd, &st) == 0 && st.st_size == 0;
    // libsndfile 1.2 closes the descriptor it refuses, whatever it was told:
    // it gets a copy of its own, so that ours is closed once.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        setOpenFailure(OpenFailure::Unreadable, errno);
        return nullptr;
    }
    SF_INFO info{};
    SndfilePtr file(sf_open_fd(copy, SFM_READ, &info, SF_TRUE));
    if (!file) {
        recordRefusal(empty);
        return nullptr;
    }
    if (info.frames < 1 || info.channels < 1 || info.samplerate < 1) {
        setFileFault(FileFault::NoFrames);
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
