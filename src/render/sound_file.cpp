#include <cerrno>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include "audio/audio.h"
#include "audio/open_reason.h"
#include "render/sound_file.h"
#include "sys/files.h"
#include "sys/reason.h"
#include "text/charset.h"

namespace render {

namespace {

// libsndfile on the file's descriptor (a regular file only, never a FIFO
// that would wait), or null.
SNDFILE *otworz(const std::string &plik, SF_INFO &info) {
    int e = 0;
    const int fd = platform::openRegularFile(platform::pathToOpen(plik), e);
    if (fd < 0)
        return nullptr;
    // libsndfile 1.2 closes a descriptor it refuses, whatever it is told: it
    // gets a copy of its own, so that ours is closed once.
    const int kopia = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    SNDFILE *f = kopia < 0 ? nullptr : sf_open_fd(kopia, SFM_READ, &info, SF_TRUE);
    ::close(fd);
    return f;
}

} // namespace

bool CzytajProbki(const std::string &plik, Probki &probki, std::string &powod) {
    // The audio library's own open says why a file is no sound, in the
    // words the screens use.
    audiere::SampleSourcePtr zrodlo(audiere::AdrOpenSampleSource(plik.c_str()));
    if (!zrodlo) {
        const bool brak = audiere::lastOpenFailureDetail().errnum == ENOENT;
        powod = brak ? OpisBledu(ENOENT) : SzczegolBledu();
        return false;
    }
    SF_INFO info{};
    SNDFILE *f = otworz(plik, info);
    if (!f || info.channels < 1 || info.samplerate < 1) {
        if (f)
            sf_close(f);
        powod = SzczegolBledu();
        return false;
    }
    const auto najwyzej = static_cast<sf_count_t>(kNajdluzszyPomiarSekund * info.samplerate);
    std::vector<float> blok(static_cast<std::size_t>(4096) * info.channels);
    Probki p;
    p.czestotliwosc = info.samplerate;
    for (sf_count_t n; static_cast<sf_count_t>(p.x.size()) < najwyzej &&
                       (n = sf_readf_float(f, blok.data(), 4096)) > 0;)
        for (sf_count_t i = 0; i < n; ++i) {
            float suma = 0;
            for (int c = 0; c < info.channels; ++c)
                suma += blok[static_cast<std::size_t>(i * info.channels + c)];
            p.x.push_back(suma / static_cast<float>(info.channels));
        }
    sf_close(f);
    probki = std::move(p);
    return true;
}

std::int64_t DlugoscDzwiekuMs(const std::string &plik) {
    SF_INFO info{};
    SNDFILE *f = otworz(plik, info);
    if (!f)
        return -1;
    sf_close(f);
    if (info.samplerate < 1 || info.frames < 0 || info.frames == SF_COUNT_MAX)
        return -1;
    return (static_cast<std::int64_t>(info.frames) * 1000 + info.samplerate - 1) / info.samplerate;
}

} // namespace render
