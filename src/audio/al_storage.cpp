#include "audio/al_storage.h"

#include <AL/alext.h>
#include <algorithm>
#include <cstdint>
#include <dlfcn.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "audio/audio.h"
#include "audio/out/output.h"
#include "audio/sound_decode.h"

namespace audiere {
namespace {

// The ways into a buffer's storage that OpenAL Soft 1.19 has beyond
// alBufferData: mapping (listed as the experimental AL_SOFTX_map_buffer)
// and alBufferSubDataSOFT (exported without being listed, so
// alGetProcAddress does not find it). Other versions may lack either; the
// loader then copies once.
using StorageFn = void(AL_APIENTRY *)(ALuint, ALenum, const ALvoid *, ALsizei, ALsizei, unsigned);
using MapFn = void *(AL_APIENTRY *)(ALuint, ALsizei, ALsizei, unsigned);
using UnmapFn = void(AL_APIENTRY *)(ALuint);
using SubDataFn = void(AL_APIENTRY *)(ALuint, ALenum, const ALvoid *, ALsizei, ALsizei);
constexpr unsigned kMapWrite = 0x2;

struct BufferAccess {
    StorageFn storage = nullptr;
    MapFn map = nullptr;
    UnmapFn unmap = nullptr;
    SubDataFn subData = nullptr;
};

const BufferAccess &bufferAccess() {
    static const BufferAccess access = [] {
        BufferAccess a;
        if (alIsExtensionPresent("AL_SOFTX_map_buffer") ||
            alIsExtensionPresent("AL_SOFT_map_buffer")) {
            a.storage = reinterpret_cast<StorageFn>(alGetProcAddress("alBufferStorageSOFT"));
            a.map = reinterpret_cast<MapFn>(alGetProcAddress("alMapBufferSOFT"));
            a.unmap = reinterpret_cast<UnmapFn>(alGetProcAddress("alUnmapBufferSOFT"));
            if (!a.storage || !a.map || !a.unmap)
                a.storage = nullptr;
        }
        a.subData = reinterpret_cast<SubDataFn>(dlsym(RTLD_DEFAULT, "alBufferSubDataSOFT"));
        return a;
    }();
    return access;
}

// The storage is fresh memory, every page of it written next: faulting the
// pages in one call costs less than taking them one by one (Linux 5.14 on;
// elsewhere the call fails and nothing changes).
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
void populate(void *storage, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(storage);
    const std::uintptr_t first = (at + page - 1) & ~(page - 1), end = (at + bytes) & ~(page - 1);
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
}

// Whether the file ended where its header said, nothing more to read.
bool endsAt(SNDFILE *file, const SF_INFO &info, sf_count_t got) {
    std::vector<short> frame(static_cast<std::size_t>(info.channels));
    return got == info.frames && sf_readf_short(file, frame.data(), 1) == 0;
}

// Unmaps the buffer however decoding ends.
class Mapped {
  public:
    Mapped(const BufferAccess &access, ALuint buffer, ALsizei bytes)
        : access_(access), buffer_(buffer),
          base_(static_cast<short *>(access.map(buffer, 0, bytes, kMapWrite))) {}
    ~Mapped() {
        if (base_)
            access_.unmap(buffer_);
    }
    Mapped(const Mapped &) = delete;
    Mapped &operator=(const Mapped &) = delete;
    short *base() const { return base_; }

  private:
    const BufferAccess &access_;
    ALuint buffer_;
    short *base_;
};

// Decodes the file's frames, as shorts of out channels, into the buffer's
// own storage: mapped when OpenAL allows it, chunk by chunk through
// alBufferSubDataSOFT otherwise. False when neither is there or the file is
// not as long as it says.
bool decodedInPlace(ALuint buffer, SNDFILE *file, const SF_INFO &info, int out) {
    const BufferAccess &access = bufferAccess();
    if (info.frames < 1 || info.frames > kMaxFrames)
        return false;
    const ALenum format = out == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    const auto bytes = static_cast<ALsizei>(info.frames * 2 * out);
    sf_count_t got = -1;
    if (access.storage) {
        alGetError();
        access.storage(buffer, format, nullptr, bytes, info.samplerate, kMapWrite);
        if (alGetError() == AL_NO_ERROR) {
            Mapped mapped(access, buffer, bytes);
            if (short *base = mapped.base()) {
                populate(base, static_cast<std::size_t>(bytes));
                sf_count_t at = 0;
                got = decode(
                    file, info, out, info.frames, [&](sf_count_t) { return base + out * at; },
                    [&](sf_count_t n) { at += n; });
            }
        }
    }
    if (got < 0 && access.subData) {
        alGetError();
        alBufferData(buffer, format, nullptr, bytes, info.samplerate);
        if (alGetError() == AL_NO_ERROR) {
            std::vector<short> chunk(kChunkFrames * out);
            sf_count_t at = 0;
            got = decode(
                file, info, out, info.frames, [&](sf_count_t) { return chunk.data(); },
                [&](sf_count_t n) {
                    access.subData(buffer, format, chunk.data(), static_cast<ALsizei>(at * 2 * out),
                                   static_cast<ALsizei>(n * 2 * out));
                    at += n;
                });
        }
    }
    return got >= 0 && alGetError() == AL_NO_ERROR && endsAt(file, info, got);
}

// Hands the decoded samples to the buffer; false, with the reason recorded,
// when there are none, more than a buffer holds, or OpenAL refuses them.
bool stored(ALuint buffer, SNDFILE *file, const SF_INFO &info, int out,
            const std::vector<short> &pcm) {
    if (pcm.empty()) {
        setFileFault(FileFault::NoFrames);
        return false;
    }
    std::vector<short> frame(static_cast<std::size_t>(info.channels));
    if (pcm.size() / out >= static_cast<std::size_t>(kMaxFrames) &&
        sf_readf_short(file, frame.data(), 1) > 0) {
        setOpenFailure(OpenFailure::TooLong);
        return false;
    }
    alGetError();
    alBufferData(buffer, out == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(short)), info.samplerate);
    if (ALenum e = alGetError(); e == AL_OUT_OF_MEMORY) {
        setOpenFailure(OpenFailure::OutOfMemory);
        return false;
    } else if (e != AL_NO_ERROR) {
        setFileFault(FileFault::Library, libraryWords("OpenAL", alGetString(e)));
        return false;
    }
    return true;
}

} // namespace

// Decodes the whole file into buffer, as one channel for a mono file when
// keepMono, else as two: in place when it can, with exactly the file's
// frames; through one exact-size copy otherwise, also for a file whose real
// length differs from what its header says. False when nothing could be
// decoded.
bool fillBuffer(ALuint buffer, SNDFILE *file, const SF_INFO &info, bool keepMono) {
    const int out = keepMono && info.channels == 1 ? 1 : 2;
    if (decodedInPlace(buffer, file, info, out))
        return true;
    if (sf_seek(file, 0, SEEK_SET) != 0) {
        setFileFault(FileFault::Library, libraryWords("libsndfile", sf_strerror(file)));
        return false;
    }
    std::vector<short> chunk(kChunkFrames * out), pcm;
    // A header without a length (a cut-off Ogg file says none) reserves one chunk.
    const sf_count_t known = info.frames < kMaxFrames ? info.frames : kChunkFrames;
    pcm.reserve(static_cast<std::size_t>(std::max<sf_count_t>(known, 0)) * out);
    decode(
        file, info, out, kMaxFrames, [&](sf_count_t) { return chunk.data(); },
        [&](sf_count_t n) { pcm.insert(pcm.end(), chunk.data(), chunk.data() + out * n); });
    return stored(buffer, file, info, out, pcm);
}

} // namespace audiere
