// Why a sound or a device does not open, as the user reads it: one Polish
// line, each cause its own, a library's words only quoted after ours.
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sndfile.h>
#include <string>
#include <vector>

#include "audio/audio_openal.h"
#include "audio/open_reason.h"
#include "audio/out/live/pipewire_output.h"
#include "audio/out/output.h"
#include "audio/sound_use.h"
#include "support/harness.h"
#include "support/screens.h"
#include "sys/files.h"

namespace fs = std::filesystem;
using audiere::FileFault;
using audiere::OpenFailure;
using testing_support::ScreenTest;

// Fixture shared by every test in this file; it adds nothing of its own to ScreenTest.
class SoundReasons : public ScreenTest {};

namespace {
// Two seconds of noisy tone in Ogg Vorbis: its bytes.
std::string oggBytes(const std::string &path) {
    // For SFM_WRITE, libsndfile takes the channel count, rate and format from this struct, so it
    // starts zeroed and only these three fields are set.
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 48000;
    // Ogg Vorbis gives the test a known format whose stream can be cut inside its headers or
    // partway through its audio.
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    // Mono, so 96000 samples are 96000 frames, two seconds at 48 kHz.
    std::vector<float> s(std::size_t{48000} * 2);
    // A sawtooth of period 97 up to 0.3 plus a scrambled term up to 0.1, so the sum stays below
    // 0.4 and never clips; for k = 1 it is 0.3/97 + 0.1 * 919/1000.
    for (std::size_t k = 0; k < s.size(); ++k)
        s[k] = 0.3f * static_cast<float>(k % 97) / 97 +
               0.1f * static_cast<float>(k * 7919 % 1000) / 1000;
    sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size()));
    // The stream is closed before its bytes are read back, so everything libsndfile writes out is
    // in the file that readFile reads.
    sf_close(f);
    std::string bytes;
    // The first test cuts these bytes at three quarters (cut.ogg, which must still play) and at
    // 200 bytes (stub.ogg, cut inside its headers).
    platform::readFile(path, bytes);
    return bytes;
}
} // namespace

namespace {
// Bytes of a WAV file: the format tag, then data (its size as given, or as long).
std::string wavBytes(unsigned tag, const std::string &data, long dataSize = -1) {
    // Writes the lowest n bytes of v, lowest first, as RIFF stores numbers; le(8000, 4) gives 0x40
    // 0x1F 0 0.
    auto le = [](unsigned long v, int n) {
        std::string b;
        for (int i = 0; i < n; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xff);
        return b;
    };
    // A 16-byte fmt chunk: tag, 1 channel, 8000 Hz, 16000 bytes a second, 2-byte frames, 16 bits,
    // each field consistent with the others.
    std::string fmt = le(tag, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2);
    // Passing a dataSize lets the header claim more data than follows; header.wav claims 1000
    // bytes with none after the header.
    std::string body = "WAVEfmt " + le(fmt.size(), 4) + fmt + "data" +
                       le(dataSize < 0 ? data.size() : static_cast<unsigned long>(dataSize), 4) +
                       data;
    // The RIFF size counts everything after its own field, from "WAVE" to the end.
    return "RIFF" + le(body.size(), 4) + body;
}

// A CAF file whose sound is in an encoding no decoder knows.
std::string cafOfUnknownEncoding() {
    // Writes the lowest n bytes of v, highest first, because CAF stores its numbers big-endian.
    auto be = [](unsigned long long v, int n) {
        std::string b;
        for (int i = n - 1; i >= 0; --i)
            b += static_cast<char>((v >> (8 * i)) & 0xff);
        return b;
    };
    const std::string rate("\x40\xbf\x40\0\0\0\0\0", 8); // 8000.0 as a big-endian double
    // Following the CAF desc layout: rate, a four-letter format ID, then flags 0, 2 bytes per
    // packet, 1 frame per packet, 1 channel and 16 bits, 32 bytes in all.
    std::string desc = rate + "zzzz" + be(0, 4) + be(2, 4) + be(1, 4) + be(1, 4) + be(16, 4);
    // File header "caff", version 1, flags 0; each chunk's type is followed by an 8-byte size, and
    // the data chunk holds 204 zero bytes.
    return std::string("caff") + be(1, 2) + be(0, 2) + "desc" + be(desc.size(), 8) + desc + "data" +
           be(204, 8) + std::string(204, '\0');
}
} // namespace

// What the user reads under "Nieznaleziono dźwięku": one Polish line that
// says what is wrong with the file, each cause its own.
TEST_F(SoundReasons, ASoundThatDoesNotOpenSaysWhy) {
    // A directory with a sound file's name, so that it is reported as a directory rather than as a
    // file that cannot be read.
    fs::create_directory("dir.wav");
    writeFile("empty.wav", "");
    writeFile("text.wav", "not a sound at all");
    const std::string ogg = oggBytes("full.ogg");
    writeFile("cut.ogg", ogg.substr(0, ogg.size() * 3 / 4));
    writeFile("stub.ogg", ogg.substr(0, 200));
    // Tag 1 with 1000 bytes declared but none present: the format is known, yet not one whole
    // frame can be read.
    writeFile("header.wav", wavBytes(1, "", 1000));
    writeFile("codec.caf", cafOfUnknownEncoding());
    // A format tag libsndfile fails on with a message of its own, so the reason quotes that
    // message after ours.
    writeFile("tag.wav", wavBytes(0x1234, std::string(400, '\0')));
    using audiere::FileFault;
    using audiere::OpenFailure;
    // Each case names a file, the failure kind and file fault it must leave, and the exact line
    // PowodNieotwarcia then gives.
    struct Case {
        const char *file;
        OpenFailure kind;
        FileFault fault;
        const char *line;
    } cases[] = {
        {"absent.wav", OpenFailure::NoFile, FileFault::None,
         "Powód: nie ma takiego pliku (nazwę bez ukośnika na początku liczy się od katalogu, w "
         "którym uruchomiono program)."},
        {"dir.wav", OpenFailure::NotSound, FileFault::None,
         "Powód: to jest katalog, a nie plik dźwiękowy."},
        {"empty.wav", OpenFailure::NotSound, FileFault::Empty, "Powód: plik jest pusty."},
        {"text.wav", OpenFailure::NotSound, FileFault::UnknownFormat,
         "Powód: nieznany format pliku: to nie jest WAV, AIFF, FLAC, Ogg, Opus, MP3 ani inny "
         "dźwięk, który czyta biblioteka libsndfile."},
        {"stub.ogg", OpenFailure::NotSound, FileFault::CutShort, // cut inside its headers
         "Powód: plik jest ucięty lub uszkodzony: jego format jest znany, ale dane są niepełne."},
        {"header.wav", OpenFailure::NotSound, FileFault::NoFrames,
         "Powód: w pliku nie ma ani jednej całej próbki dźwięku."},
        {"codec.caf", OpenFailure::NotSound, FileFault::Encoding,
         "Powód: format pliku jest znany, ale kodowanie dźwięku w nim nie (pomoże zapisanie go "
         "np. jako WAV PCM)."},
        // libsndfile's own words for what it has no public code: quoted, after ours.
        {"tag.wav", OpenFailure::NotSound, FileFault::Library,
         "Powód: nie udało się odczytać dźwięku (libsndfile: \"Error in WAV/W64/RF64 file. "
         "Malformed 'fmt ' chunk\")."},
        {"cut.ogg", OpenFailure::None, FileFault::None, ""}, // what is there plays
    };
    // A loopback device at 48 kHz, so the sound that does open can be measured in frames.
    audiere::AudioDevicePtr device(audiere::openLoopbackDevice(48000));
    ASSERT_TRUE(device);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Cases run in order, and cut.ogg expects None after tag.wav's failure, so each open must
        // replace the failure recorded by the one before.
        audiere::OutputStreamPtr sound = OtworzDzwiek(device.get(), c.file);
        EXPECT_EQ(audiere::lastOpenFailure(), c.kind);
        EXPECT_EQ(audiere::lastOpenFailureDetail().fault, c.fault);
        EXPECT_EQ(PowodNieotwarcia(), c.line);
        // A stream comes back exactly when no failure was recorded.
        EXPECT_EQ(static_cast<bool>(sound), c.kind == OpenFailure::None);
        if (sound) {
            // cut.ogg keeps three quarters of a two-second file, so its length must be more than 0
            // frames and fewer than 96000.
            std::int64_t frames = audiere::soundFrames(sound.get(), 48000);
            EXPECT_GT(frames, 0);
            EXPECT_LT(frames, 48000 * 2) << "shorter than the whole file";
        }
    }
}

namespace {

// What every reason line keeps to: said once, ended once, and a library's
// own words never alone, only as a quoted detail after ours.
void expectOnePolishLine(const std::string &line) {
    // rfind from position 0 is a starts-with test.
    EXPECT_EQ(line.rfind("Powód: ", 0), 0u) << line;
    // A doubled full stop would show that a library's own stop was left in front of ours.
    EXPECT_EQ(line.find(".."), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    // Each quoted detail is removed first, so any quote mark or library prefix still left was said
    // outside a quotation.
    static const std::regex quoted(R"(\((libsndfile|OpenAL|PipeWire): "[^"]*"\))");
    std::string rest = std::regex_replace(line, quoted, "");
    EXPECT_EQ(rest.find('"'), std::string::npos) << "words not quoted after ours: " << line;
    // PipeWire is not in this list because its reason lines start with "PipeWire:" as our own
    // words.
    for (const char *library : {"libsndfile:", "OpenAL:"})
        EXPECT_EQ(rest.find(library), std::string::npos) << line;
}

} // namespace

TEST_F(SoundReasons, EachCauseIsOneLineOfItsOwn) {
    // errnum is the system error code behind a failure, and words is the library text that is
    // quoted after ours.
    struct Case {
        OpenFailure kind;
        int errnum;
        FileFault fault;
        const char *words;
        std::string line;
    } cases[] = {
        {OpenFailure::Unreadable, EACCES, FileFault::None, "",
         "Powód: brak prawa do odczytu pliku (nada je polecenie chmod a+r)."},
        {OpenFailure::NoFile, ENOTDIR, FileFault::None, "", testing_support::kNotDirectoryReason},
        {OpenFailure::NotSound, platform::kNotRegularFile, FileFault::None, "",
         testing_support::kNotRegularReason},
        {OpenFailure::Unreadable, EIO, FileFault::None, "",
         "Powód: błąd odczytu lub zapisu na dysku."},
        {OpenFailure::TooLong, 0, FileFault::None, "",
         "Powód: dźwięk jest za długi (jeden dźwięk mieści najwyżej 536870911 ramek, ok. 3 "
         "godzin przy 48 kHz)."},
        {OpenFailure::TooManySounds, 0, FileFault::None, "",
         "Powód: za dużo dźwięków naraz, urządzenie nie ma dla niego miejsca."},
        {OpenFailure::OutOfMemory, 0, FileFault::None, "",
         "Powód: za mało pamięci, by wczytać dźwięk."},
        {OpenFailure::NotSound, 0, FileFault::Library, "OpenAL: \"Invalid Value\"",
         "Powód: nie udało się odczytać dźwięku (OpenAL: \"Invalid Value\")."},
        {OpenFailure::NotSound, 0, FileFault::None, "",
         "Powód: to nie jest plik dźwiękowy, który ten program umie odczytać."},
        {OpenFailure::NoDevice, 0, FileFault::None, "OpenAL Soft: x", "Powód: OpenAL Soft: x."},
    };
    // Each case sets the shared failure state in one of two ways: as a file fault with its words,
    // or as a failure kind with an errno.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        if (c.fault != FileFault::None)
            audiere::setFileFault(c.fault, c.words);
        else
            audiere::setOpenFailure(c.kind, c.errnum, c.words);
        EXPECT_EQ(PowodNieotwarcia(), c.line);
        // The second call must give the same line as the first, so reading the reason leaves the
        // state as it was.
        expectOnePolishLine(PowodNieotwarcia());
    }
    // Nothing known, nothing said: no line that only repeats the warning.
    for (OpenFailure kind : {OpenFailure::None, OpenFailure::NoDevice}) {
        // Set with the kind alone: NoDevice with words gives a line of its own above, but without
        // them there is nothing to add.
        audiere::setOpenFailure(kind);
        EXPECT_EQ(PowodNieotwarcia(), "");
    }
}

TEST_F(SoundReasons, LibraryWordsLoseTheirOwnFullStop) {
    // The library's trailing full stop is dropped so that our own closing stop is not doubled.
    EXPECT_EQ(audiere::libraryWords("libsndfile", "Format not recognised."),
              "libsndfile: \"Format not recognised\"");
    EXPECT_EQ(audiere::libraryWords("OpenAL", "Out of Memory"), "OpenAL: \"Out of Memory\"");
    // A null message still gives the prefix and empty quotes.
    EXPECT_EQ(audiere::libraryWords("PipeWire", nullptr), "PipeWire: \"\"");
}

TEST_F(SoundReasons, EachWayPipeWireFailsReadsInPolish) {
    using Step = audiere::PipewireFailure::Step;
    // The places looked at, in order, which the NoSocket text names when none is found.
    const std::vector<std::string> sockets = {"/tmp/r/pipewire-0", "/run/pipewire/pipewire-0"};
    struct Case {
        Step step;
        int errnum;
        const char *message;
        const char *socket; // found where libpipewire looks
        const char *text;
    } cases[] = {
        {Step::NoSocket, 0, "", "",
         "PipeWire: brak serwera (nie ma gniazda /tmp/r/pipewire-0 ani "
         "/run/pipewire/pipewire-0)"},
        {Step::Thread, EAGAIN, "", "",
         "PipeWire: nie uruchomił się wątek klienta (zasoby systemu chwilowo wyczerpane)"},
        {Step::Context, ENOENT, "", "/tmp/r/pipewire-0",
         "PipeWire: brak konfiguracji klienta client.conf (daje ją pakiet pipewire-bin)"},
        {Step::Context, ENOMEM, "", "/tmp/r/pipewire-0",
         "PipeWire: nie powstał kontekst klienta (brak pamięci)"},
        {Step::Connect, EHOSTDOWN, "", "", "PipeWire: brak serwera"},
        // libpipewire tells the last place it tried: the socket found says more.
        {Step::Connect, EHOSTDOWN, "", "/tmp/r/pipewire-0",
         "PipeWire: serwer nie działa (jego gniazdo /tmp/r/pipewire-0 zostało, ale nikt go nie "
         "obsługuje)"},
        {Step::Connect, ECONNREFUSED, "", "/tmp/r/pipewire-0",
         "PipeWire: serwer nie działa (jego gniazdo /tmp/r/pipewire-0 zostało, ale nikt go nie "
         "obsługuje)"},
        {Step::Connect, EACCES, "", "/tmp/r/pipewire-0",
         "PipeWire: brak uprawnień do gniazda serwera"},
        {Step::NoAnswer, 0, "", "/tmp/r/pipewire-0",
         "PipeWire: serwer nie odpowiedział w ciągu sekundy"},
        {Step::Gone, EPIPE, "connection error", "/tmp/r/pipewire-0",
         "PipeWire: serwer zamknął połączenie (PipeWire: \"connection error\")"},
        {Step::Gone, EPIPE, "", "/tmp/r/pipewire-0", "PipeWire: serwer zamknął połączenie"},
        {Step::Stream, EINVAL, "no node available", "/tmp/r/pipewire-0",
         "PipeWire: serwer nie przyjął strumienia odtwarzania (PipeWire: \"no node available\")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text =
            audiere::pipewireNoOutput({c.step, c.errnum, c.message, c.socket}, sockets);
        EXPECT_EQ(text, c.text);
        expectOnePolishLine("Powód: " + text + ".");
    }
}

TEST_F(SoundReasons, OpenALSaysWhichDriversItTried) {
    EXPECT_EQ(audiere::openalNoDevice("alsa,oss"),
              "OpenAL Soft: nie otworzył urządzenia żaden sterownik z ALSOFT_DRIVERS=alsa,oss");
    // An unset and an empty ALSOFT_DRIVERS give the same general line, with no driver list.
    for (const char *unset : {static_cast<const char *>(nullptr), ""})
        EXPECT_EQ(audiere::openalNoDevice(unset),
                  "OpenAL Soft: nie otworzył urządzenia żaden jego sterownik (nie ma dostępnej "
                  "karty dźwiękowej ani serwera PulseAudio)");
}
