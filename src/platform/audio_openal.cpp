#include "platform/audio_openal.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sndfile.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/charset.h"

namespace audiere {
namespace {

// ALSA and OpenAL Soft write their complaints straight to fd 2 while a device
// opens or closes (on a machine without a sound card, several lines). The
// console is the program's screen, so that chatter goes to /dev/null.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(2);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
            dup2(null, 2);
        if (null >= 0)
            close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
    }
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

  private:
    int saved_ = -1;
};

// --- Low-latency default -------------------------------------------------
//
// OpenAL Soft 1.19 mixes in periods of 1024 frames, which puts tens of
// milliseconds between a key and its sound. Unless the user configured the
// period themselves, the first device open reads a private config with
// 3 periods of 256 frames (about 16 ms). Unless they chose the output's
// channels, it also asks for stereo: every sound is stereo or mono, and
// only on an output known to be stereo can a mono sound be kept as one
// channel (see Decoding). OpenAL Soft reads its configuration once, at that
// first open, and lets ALSOFT_CONF add to (not replace) the user's files.

const char *const kLowLatencyPeriods = "period_size = 256\nperiods = 3\n";

// OpenAL Soft reads section names, keys and these values in any case.
std::string lower(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string &s) {
    auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return "";
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

// True when the file gives period_size or periods a value, in any section
// (a device's own section counts too).
bool setsPeriod(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line.substr(0, line.find('#')));
        auto eq = line.find('=');
        if (line.empty() || line[0] == '[' || eq == std::string::npos)
            continue;
        std::string key = lower(trim(line.substr(0, eq)));
        if ((key == "period_size" || key == "periods") && !trim(line.substr(eq + 1)).empty())
            return true;
    }
    return false;
}

// The value the file gives key in its [general] section (or before any
// section), the last one if several, in lower case; "" when it gives none.
std::string generalValue(const std::string &path, const std::string &key) {
    std::ifstream in(path);
    std::string line, value;
    bool general = true;
    while (std::getline(in, line)) {
        line = trim(line.substr(0, line.find('#')));
        if (!line.empty() && line[0] == '[') {
            general = lower(line) == "[general]";
            continue;
        }
        auto eq = line.find('=');
        if (general && eq != std::string::npos && lower(trim(line.substr(0, eq))) == key)
            value = lower(trim(line.substr(eq + 1)));
    }
    return value;
}

std::string env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

// The files OpenAL Soft 1.19 reads before ALSOFT_CONF, as its log lists them.
std::vector<std::string> userConfigFiles() {
    std::vector<std::string> files = {"/etc/openal/alsoft.conf"};
    std::string dirs = env("XDG_CONFIG_DIRS");
    if (dirs.empty())
        dirs = "/etc/xdg";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (end > start)
            files.push_back(dirs.substr(start, end - start) + "/alsoft.conf");
        start = end + 1;
    }
    std::string home = env("HOME"), configHome = env("XDG_CONFIG_HOME");
    if (!home.empty())
        files.push_back(home + "/.alsoftrc");
    if (configHome.empty() && !home.empty())
        configHome = home + "/.config";
    if (!configHome.empty())
        files.push_back(configHome + "/alsoft.conf");
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, n);
        files.push_back(path.substr(0, path.rfind('/') + 1) + "alsoft.conf");
    }
    return files;
}

// Whether every device but a loopback one puts out stereo, as the private
// config or the user's own asks; set at the first open. OpenAL Soft 1.19
// cannot say what a device puts out: this takes the configuration's word
// (ALSA, PulseAudio and the file outputs honour it; a device that refused
// stereo would make mono sounds 4.5 dB too loud).
bool stereoOutput = false;

// Writes the private config and points ALSOFT_CONF at it; returns its path,
// or "" when the user's own configuration stands.
std::string installLowLatencyConfig() {
    std::vector<std::string> files = userConfigFiles();
    const char *userConf = std::getenv("ALSOFT_CONF");
    if (userConf)
        files.push_back(userConf);
    bool periodSet = false;
    std::string channels;
    for (const std::string &f : files) {
        periodSet = periodSet || setsPeriod(f);
        if (std::string v = generalValue(f, "channels"); !v.empty())
            channels = v;
    }
    stereoOutput = channels == "stereo";
    if (userConf || (periodSet && !channels.empty()))
        return "";
    std::string text = std::string("[general]\n") + (periodSet ? "" : kLowLatencyPeriods) +
                       (channels.empty() ? "channels = stereo\n" : "");
    std::string tmp = env("TMPDIR");
    std::string path = (tmp.empty() ? "/tmp" : tmp) + "/brzdekomat-alsoft-XXXXXX";
    int fd = mkstemp(path.data());
    bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0)
        close(fd);
    if (!ok || setenv("ALSOFT_CONF", path.c_str(), 1) != 0) {
        if (fd >= 0)
            unlink(path.c_str());
        return "";
    }
    stereoOutput = stereoOutput || channels.empty();
    return path;
}

// Once OpenAL has read it, the private config goes, and so does the variable:
// programs started later must not inherit a name of a deleted file.
void removeLowLatencyConfig(const std::string &path) {
    if (path.empty())
        return;
    unsetenv("ALSOFT_CONF");
    unlink(path.c_str());
}

// --- Decoding ------------------------------------------------------------
//
// Every file becomes 16-bit mono or stereo, and plays at its own level.
// OpenAL Soft pans a mono buffer to the centre, 4.5 dB down on each side
// (1.19, on stereo): on an output known to be stereo, mono is kept as one
// channel and its sounds get the gain that makes up for the panning,
// measured once; on any other output, mono goes to both channels of a
// stereo buffer. More than two channels are mixed down to the front pair
// with the usual weights. The samples are decoded once, straight into the
// buffer's own storage where OpenAL lets the loader reach it.

struct SndfileCloser {
    void operator()(SNDFILE *f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// Formats whose samples are floats: read as short, libsndfile brings them
// out near silent, and its float-to-int scaling would raise every such file
// to full scale. These are read as float and converted here instead.
bool floatNative(const SF_INFO &info) {
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return true;
    }
    return false;
}

short toShort(float x) {
    float v = x * 32768.0f;
    if (!(v > -32768.0f)) // also NaN
        return v != v ? 0 : -32768;
    return static_cast<short>(std::lrint(std::min(v, 32767.0f)));
}

// How much of each file channel goes to the left and the right output.
struct Weights {
    float left, right;
};

Weights weightsOf(int position) {
    constexpr float g = 0.70710678f; // -3 dB
    switch (position) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        return {1, 0};
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        return {0, 1};
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_SIDE_LEFT:
        return {g, 0};
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
        return {0, g};
    case SF_CHANNEL_MAP_REAR_CENTER:
        return {0.5f, 0.5f};
    case SF_CHANNEL_MAP_LFE:
        return {0, 0};
    default: // centre, and positions without a side
        return {g, g};
    }
}

// The file's channel positions, or the usual order for its channel count.
std::vector<Weights> downmixWeights(SNDFILE *file, int channels) {
    std::vector<int> map(static_cast<std::size_t>(channels));
    if (!sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                    static_cast<int>(map.size() * sizeof(int)))) {
        static const std::vector<int> byCount[] = {
            {},
            {},
            {},
            {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER},
            {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
             SF_CHANNEL_MAP_REAR_RIGHT},
            {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER,
             SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT},
            {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
             SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT},
            {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
             SF_CHANNEL_MAP_REAR_CENTER, SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT},
            {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
             SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT,
             SF_CHANNEL_MAP_SIDE_RIGHT},
        };
        const std::vector<int> &usual = byCount[std::min(channels, 8)];
        for (int c = 0; c < channels; ++c)
            map[c] = c < static_cast<int>(usual.size()) ? usual[c] : SF_CHANNEL_MAP_CENTER;
    }
    std::vector<Weights> w;
    for (int position : map)
        w.push_back(weightsOf(position));
    return w;
}

constexpr sf_count_t kChunkFrames = 4096;

// Decodes up to maxFrames frames from where the file stands, as shorts of
// out channels (1 only for a mono file, else 2): each chunk of n frames is
// written to place(n), room for out * n shorts, and then handed to done(n).
// Returns the frames read. Each layout has a loop of its own: a branch per
// frame was a measured part of loading.
template <class Place, class Done>
sf_count_t decode(SNDFILE *file, const SF_INFO &info, int out, sf_count_t maxFrames, Place &&place,
                  Done &&done) {
    const int ch = info.channels;
    const bool plain = ch <= 2 && !floatNative(info);
    std::vector<short> shorts(plain && ch < out ? kChunkFrames : 0);
    std::vector<float> floats(plain ? 0 : kChunkFrames * ch);
    std::vector<Weights> weights = ch > 2 ? downmixWeights(file, ch) : std::vector<Weights>{};
    sf_count_t total = 0;
    while (total < maxFrames) {
        const sf_count_t want = std::min(kChunkFrames, maxFrames - total);
        short *dst = place(want);
        sf_count_t got = 0;
        if (plain && ch == out) {
            got = sf_readf_short(file, dst, want);
        } else if (plain) {
            got = sf_readf_short(file, shorts.data(), want);
            for (sf_count_t f = 0; f < got; ++f)
                dst[2 * f] = dst[2 * f + 1] = shorts[f];
        } else {
            got = sf_readf_float(file, floats.data(), want);
            const float *in = floats.data();
            if (ch == 1 && out == 2) {
                for (sf_count_t f = 0; f < got; ++f)
                    dst[2 * f] = dst[2 * f + 1] = toShort(in[f]);
            } else if (ch <= 2) {
                for (sf_count_t i = 0; i < ch * got; ++i)
                    dst[i] = toShort(in[i]);
            } else {
                for (sf_count_t f = 0; f < got; ++f) {
                    float l = 0, r = 0;
                    for (int c = 0; c < ch; ++c) {
                        l += in[f * ch + c] * weights[c].left;
                        r += in[f * ch + c] * weights[c].right;
                    }
                    dst[2 * f] = toShort(l);
                    dst[2 * f + 1] = toShort(r);
                }
            }
        }
        if (got <= 0)
            break;
        done(got);
        total += got;
    }
    return total;
}

// One buffer holds at most INT_MAX bytes (ALsizei).
constexpr sf_count_t kMaxFrames = INT_MAX / 4;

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

// Decodes the whole file into buffer, as one channel for a mono file when
// keepMono, else as two: in place when it can, with exactly the file's
// frames; through one exact-size copy otherwise, also for a file whose real
// length differs from what its header says. False when nothing could be
// decoded.
bool fill(ALuint buffer, SNDFILE *file, const SF_INFO &info, bool keepMono) {
    const int out = keepMono && info.channels == 1 ? 1 : 2;
    if (decodedInPlace(buffer, file, info, out))
        return true;
    if (sf_seek(file, 0, SEEK_SET) != 0)
        return false;
    std::vector<short> chunk(kChunkFrames * out), pcm;
    pcm.reserve(static_cast<std::size_t>(std::clamp<sf_count_t>(info.frames, 0, kMaxFrames)) * out);
    decode(
        file, info, out, kMaxFrames, [&](sf_count_t) { return chunk.data(); },
        [&](sf_count_t n) { pcm.insert(pcm.end(), chunk.data(), chunk.data() + out * n); });
    if (pcm.empty())
        return false;
    alGetError();
    alBufferData(buffer, out == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(short)), info.samplerate);
    return alGetError() == AL_NO_ERROR;
}

// The gain that brings a centred mono sound up to its file's level on a
// stereo output, measured on a loopback device: half scale in, half scale
// out on both channels, to the bit. 0 when it cannot be found; mono is then
// kept as two channels.
float measureMonoGain() {
    QuietStderr quiet; // OpenAL's log, when the user turned it up
    ALCdevice *device = alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")
                            ? alcLoopbackOpenDeviceSOFT(nullptr)
                            : nullptr;
    if (!device)
        return 0;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 48000,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 0};
    ALCcontext *previous = alcGetCurrentContext();
    ALCcontext *context = alcCreateContext(device, attributes);
    float found = 0;
    if (context && alcMakeContextCurrent(context)) {
        const std::vector<short> half(64, 16384);
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, half.data(), 128, 48000);
        // What one source at gain g gives on the left and the right.
        auto render = [&](float g) {
            ALuint source = 0;
            alGenSources(1, &source);
            alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(source, AL_ROLLOFF_FACTOR, 0);
            alSourcef(source, AL_MAX_GAIN, g);
            alSourcef(source, AL_GAIN, g);
            alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
            alSourcePlay(source);
            float out[2 * 16] = {};
            alcRenderSamplesSOFT(device, out, 16);
            alDeleteSources(1, &source);
            return std::pair(out[2 * 8], out[2 * 8 + 1]);
        };
        auto [l, r] = render(1);
        if (alGetError() == AL_NO_ERROR && l > 0.05f && l == r) {
            // 1 / level, then a step of one float at a time towards the gain
            // whose product with the panning is 1 exactly.
            float g = 0.5f / l;
            for (int step = 0; step < 8; ++step) {
                auto [gl, gr] = render(g);
                if (gl == 0.5f && gr == 0.5f) {
                    found = g;
                    break;
                }
                g = std::nextafter(g, gl < 0.5f ? 16.0f : 0.0f);
            }
        }
        alDeleteBuffers(1, &buffer);
    }
    alcMakeContextCurrent(previous);
    if (context)
        alcDestroyContext(context);
    alcCloseDevice(device);
    return found;
}

float monoGain() {
    static const float gain = measureMonoGain();
    return gain;
}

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
        return sf_seek(file_.get(), 0, SEEK_SET) == 0 && fill(buffer, file_.get(), info_, keepMono);
    }
    bool mono() const { return info_.channels == 1; }

  private:
    std::string name_;
    Descriptor fd_; // declared before file_, so closed after it
    SndfilePtr file_;
    SF_INFO info_;
};

double monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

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
        if (alGetError() != AL_NO_ERROR)
            return {};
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
        while (!running() && monotonicMs() < opened_ + 200)
            usleep(1000);
    }
    // Whether the clock has moved twice between readings a millisecond or
    // more apart. The mixer fills the first periods in one burst, which
    // moves it once (twice only if the burst is cut across a reading); a
    // running output moves it a period at a time.
    bool running() {
        if (running_ || loopback_ || !clock_)
            return true;
        const double t = monotonicMs();
        if (t < lastRead_ + 1)
            return false;
        ALCint64SOFT now = 0;
        clock_(device_, ALC_DEVICE_CLOCK_SOFT, 1, &now);
        if (lastRead_ > 0 && now != lastClock_)
            ++moves_;
        lastClock_ = now;
        lastRead_ = t;
        running_ = moves_ >= 2;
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
    double lastRead_ = 0; // ms; 0 before the first reading
    int moves_ = 0;
    bool running_ = false;
    double opened_ = monotonicMs();
    std::map<std::string, Decoded> buffers_;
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

class OpenAL : public Backend {
  public:
    AudioDevice *openDevice() override {
        try {
            return open();
        } catch (...) {
            return nullptr;
        }
    }

    SampleSource *openSampleSource(const std::string &fileName) override {
        try {
            return openSource(fileName);
        } catch (...) {
            return nullptr;
        }
    }

    OutputStream *openSound(AudioDevice *device, SampleSource *source) override {
        auto *dev = dynamic_cast<Device *>(device);
        auto *src = dynamic_cast<Source *>(source);
        if (!dev || !src)
            return nullptr;
        Decoded decoded;
        try {
            decoded = dev->buffer(*src);
        } catch (...) {
            return nullptr;
        }
        if (!decoded.buffer)
            return nullptr;
        dev->makeCurrent();
        dev->running(); // notes the clock: loading may see the output start
        ALuint alSource = makeSource(decoded);
        if (!alSource) {
            setOpenFailure(OpenFailure::TooManySounds);
            return nullptr;
        }
        auto *sound = new (std::nothrow) Sound(dev, alSource, decoded.gain);
        if (!sound)
            alDeleteSources(1, &alSource);
        return sound;
    }

    void awaitOutput(AudioDevice *device) override {
        if (auto *dev = dynamic_cast<Device *>(device))
            dev->awaitRunning();
    }

    // A device that renders only when asked; null when OpenAL lacks the
    // extension or the format.
    AudioDevice *openLoopback(int rate) {
        try {
            return open(rate);
        } catch (...) {
            return nullptr;
        }
    }

  private:
    // Only a regular file is opened: libsndfile's open of a FIFO waits for a
    // writer for ever, and a device node or a directory is no sound. The
    // check is made again on the open descriptor, so that a file swapped in
    // between is caught too.
    SampleSource *openSource(const std::string &fileName) {
        // The name stays the program's; the file system sees the locale's.
        const std::string path = platform::pathToOpen(fileName);
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            setOpenFailure(errno == EACCES ? OpenFailure::Unreadable : OpenFailure::NoFile);
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            setOpenFailure(OpenFailure::NotSound);
            return nullptr;
        }
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            setOpenFailure(errno == ENOENT ? OpenFailure::NoFile : OpenFailure::Unreadable);
            return nullptr;
        }
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
            close(fd);
            setOpenFailure(OpenFailure::NotSound);
            return nullptr;
        }
        Descriptor owned(fd);
        SF_INFO info{};
        SndfilePtr file(sf_open_fd(fd, SFM_READ, &info, SF_FALSE));
        if (!file) {
            setOpenFailure(OpenFailure::NotSound);
            return nullptr;
        }
        if (info.frames < 1 || info.channels < 1 || info.samplerate < 1) {
            setOpenFailure(OpenFailure::NotSound);
            return nullptr;
        }
        if (info.frames > kMaxFrames) {
            setOpenFailure(OpenFailure::TooLong);
            return nullptr;
        }
        return new Source(fileName, std::move(owned), std::move(file), info);
    }

    // rate 0: the default output device; otherwise a loopback device that
    // renders stereo floats at that rate.
    Device *open(int rate = 0) {
        // OpenAL reads its configuration at its first call only, whichever
        // kind of device that opens.
        static bool configured = false;
        std::string privateConfig;
        if (!configured) {
            configured = true;
            privateConfig = installLowLatencyConfig();
        }
        ALCdevice *device = nullptr;
        ALCcontext *context = nullptr;
        {
            QuietStderr quiet;
            std::vector<ALCint> attributes;
            if (rate > 0) {
                if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
                    device = alcLoopbackOpenDeviceSOFT(nullptr);
                if (device && !alcIsRenderFormatSupportedSOFT(device, rate, ALC_STEREO_SOFT,
                                                              ALC_FLOAT_SOFT)) {
                    alcCloseDevice(device);
                    device = nullptr;
                }
                attributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                              ALC_FLOAT_SOFT,           ALC_FREQUENCY,   rate};
            } else {
                device = alcOpenDevice(nullptr);
            }
            attributes.insert(attributes.end(), {ALC_MONO_SOURCES, kSourceLimit, ALC_STEREO_SOURCES,
                                                 kSourceLimit, 0});
            if (device) {
                context = alcCreateContext(device, attributes.data());
                if (!context)
                    alcCloseDevice(device);
            }
        }
        removeLowLatencyConfig(privateConfig);
        if (!context)
            return nullptr;
        auto *result =
            new (std::nothrow) Device(device, context, rate > 0, monoGainOf(device, rate > 0));
        if (!result) {
            QuietStderr quiet;
            alcDestroyContext(context);
            alcCloseDevice(device);
            return nullptr;
        }
        alcMakeContextCurrent(context);
        return result;
    }
};

OpenAL &backend() {
    static OpenAL b;
    return b;
}

} // namespace

Backend &openalBackend() {
    return backend();
}

AudioDevice *openLoopbackDevice(int rate) {
    return rate > 0 ? backend().openLoopback(rate) : nullptr;
}

bool renderLoopback(AudioDevice *device, float *out, int frames) {
    auto *dev = dynamic_cast<Device *>(device);
    return dev && out && dev->render(out, frames);
}

OpenalDeviceInfo openalDeviceInfo(AudioDevice *device) {
    auto *dev = dynamic_cast<Device *>(device);
    return dev ? dev->info() : OpenalDeviceInfo{};
}

} // namespace audiere
