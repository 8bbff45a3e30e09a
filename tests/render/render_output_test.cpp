// brzdekomat-render's guards: names shown harmlessly, the length bound, and
// outputs that are no regular file (a FIFO, a device, standard output).
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "render_tool.h"

using namespace render_tool;

// --- Names ------------------------------------------------------------------------------------

TEST_F(RenderTool, ANameShowsEveryControlCharacterHarmlessly) {
    // The same ending of the error for a missing song, as the tool writes it in each locale's own
    // spelling and encoding; the expected line is the shown name followed by the ending for the
    // locale the case runs in.
    const std::map<std::string, std::string> reason = {
        {"C.UTF-8", ": nie można otworzyć utworu: nie ma takiego pliku ani katalogu\n"},
        {"C", ": nie mozna otworzyc utworu: nie ma takiego pliku ani katalogu\n"},
        {"pl_PL.ISO-8859-2",
         ": nie mo\xbfna otworzy\xe6 utworu: nie ma takiego pliku ani katalogu\n"}};
    // One run: the locale set through LC_ALL, the raw bytes given as the song's name, and the
    // exact form that name must take in the error message.
    struct Case {
        const char *locale;
        std::string name, shown;
    } cases[] = {
        // C0 and DEL in caret notation, the line end too: the message stays one line.
        {"C.UTF-8", "a\x1b[31mb\x7f\x01\n.tsf", "a^[[31mb^?^A^J.tsf"},
        // C1 controls, in UTF-8 two bytes each.
        {"C.UTF-8", "a\u0080b\u009bc\u009dd\u009f.tsf", "a<U+0080>b<U+009B>c<U+009D>d<U+009F>.tsf"},
        // Controls of the direction of text: overrides, embeddings, isolates, marks.
        {"C.UTF-8", "\u202ea\u202ab\u202bc\u202cd\u202d.tsf",
         "<U+202E>a<U+202A>b<U+202B>c<U+202C>d<U+202D>.tsf"},
        {"C.UTF-8", "\u2066a\u2067b\u2068c\u2069d\u200ee\u200ff\u061c.tsf",
         "<U+2066>a<U+2067>b<U+2068>c<U+2069>d<U+200E>e<U+200F>f<U+061C>.tsf"},
        // Their neighbours are letters and spaces, shown as they are.
        {"C.UTF-8", "ź\u00a0\u00ff\u2010\u2029\u202f\u2065\u206a.tsf",
         "ź\u00a0\u00ff\u2010\u2029\u202f\u2065\u206a.tsf"},
        // A byte that is no UTF-8: 0x9B would be CSI to a terminal of 8-bit
        // characters; 0xBF would not.
        {"C.UTF-8", "a\x9b\xbf\xc2.tsf", "a<0x9B>\xbf\xc2.tsf"},
        // The C locale passes UTF-8 names through, and their controls are marked.
        {"C", "ź\u009b\u202e.tsf", "ź<U+009B><U+202E>.tsf"},
        // In ISO-8859-2 every byte 0x80-0x9F is a C1 control ('ż' is 0xBF).
        {"pl_PL.ISO-8859-2", "\xbf\x9b\xe2\x80\xae.tsf", "\xbf<U+009B>\xe2<U+0080>\xae.tsf"},
    };
    // No case's file exists, so every run fails with status 1 at opening the song, and the only
    // thing that differs between cases is how the name is printed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        Result r = runTool(d.path(), {c.name, "o.wav"}, {{"LC_ALL", c.locale}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "brzdekomat-render: " + c.shown + reason.at(c.locale));
    }
}

// --- The length bound ----------------------------------------------------------------------

TEST_F(RenderTool, ASongLongerThanTheBoundIsRefusedBeforeAnyOutput) {
    sounds(48000);
    // 3 s of a constant 0.25 at 48000 Hz is 144000 frames, longer than any pause used here.
    writeSound(d, "long.wav", {1, std::vector<float>(std::size_t{48000} * 3, 0.25f)}, 48000); // 3 s
    d.write("2s.tsf", songFile(song({{"a.wav", 2000}})));  // the pause ends at 0:00:02
    d.write("2s1.tsf", songFile(song({{"a.wav", 2001}}))); // a millisecond more
    d.write("3s.tsf", songFile(song({{"long.wav", 10}}))); // the sound ends last
    // 86401000 ms is 24 hours and one second, one second past the default bound of a day.
    d.write("day.tsf", songFile(song({{"a.wav", 86401000}})));
    // 2147483647 ms is 596 h 31 min 23.647 s; the refusal shows 596:31:24, so a length is reported
    // rounded up to the whole second, as 2001 ms shows as 0:00:03 below.
    d.write("max.tsf", songFile(song({{"a.wav", 2147483647}})));
    struct Case {
        std::vector<std::string> args;
        std::string refusal; // empty: rendered
    } cases[] = {
        {{"--max-length", "2", "2s.tsf", "o.wav"}, ""},
        {{"--max-length=0:02", "2s.tsf", "o.flac"}, ""},
        {{"--max-length", "0:00:03", "3s.tsf", "o.ogg"}, ""},
        {{"--max-length", "1", "2s.tsf", "o.wav"},
         "2s.tsf: utwór trwa 0:00:02, dłużej niż dozwolone 0:00:01"},
        {{"--max-length", "2", "2s1.tsf", "o.flac"},
         "2s1.tsf: utwór trwa 0:00:03, dłużej niż dozwolone 0:00:02"},
        {{"--max-length", "0:02", "3s.tsf", "o.opus"},
         "3s.tsf: utwór trwa 0:00:03, dłużej niż dozwolone 0:00:02"},
        // The default: a day.
        {{"day.tsf", "o.flac"}, "day.tsf: utwór trwa 24:00:01, dłużej niż dozwolone 24:00:00"},
        {{"max.tsf", "o.ogg"}, "max.tsf: utwór trwa 596:31:24, dłużej niż dozwolone 24:00:00"},
        {{"--max-length", "596:31:23", "--rate", "8000", "max.tsf", "o.opus"},
         "max.tsf: utwór trwa 596:31:24, dłużej niż dozwolone 596:31:23"},
    };
    // The directory listing is taken before each run, so a refused render must leave no output and
    // no temporary file, and a rendered one leaves only its output, which is removed again.
    for (const Case &c : cases) {
        const std::string out = c.args.back();
        // The trace names the song and the first two arguments, enough to tell the cases apart.
        SCOPED_TRACE(c.args[c.args.size() - 2] + " " + c.args[0] + " " + c.args[1]);
        const std::set<std::string> before = listing(d.path());
        Result r = runTool(d.path(), c.args);
        if (c.refusal.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            Audio a = readAudio(d.path() / out);
            EXPECT_TRUE(a.ok);
            // 2 to 3 s of frames at 48000 Hz spans both the 2 s pause and the 3 s sound.
            EXPECT_LE(a.info.frames, 3 * 48000);
            EXPECT_GE(a.info.frames, 2 * 48000);
            fs::remove(d.path() / out);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err,
                      "brzdekomat-render: " + c.refusal + "; granicę zmienia opcja --max-length\n");
        }
        // Neither outcome writes anything to standard output.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(d.path()), before) << "no output, no temporary file";
    }
}

TEST_F(RenderTool, MaxLengthTakesHoursMinutesAndSeconds) {
    sounds(48000);
    d.write("s.tsf", songFile(song({{"a.wav", 2000}})));
    // Accepted: plain seconds, M:SS, G:MM:SS, leading zeros in any field, and exactly 100000
    // hours, the upper end.
    for (const char *good : {"2", "0:02", "00:02", "0:00:02", "000002", "100000:00:00"}) {
        SCOPED_TRACE(good);
        Result r = runTool(d.path(), {"--max-length", good, "s.tsf", "o.wav"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // Refused: zero in both forms, signs, spaces, units, exponents, fractions, empty fields, a
    // one-digit minutes field in G:MM:SS, 60 in a minutes or seconds field, four fields, one
    // second over 100000 hours, and a number too big for any integer type.
    for (const char *bad :
         {"0", "0:00", "-1", "+5", " 5", "5s", "1e3", "1.5", "x", "", ":", "1:", ":30", "1:5:00",
          "1:60", "1:00:60", "1:00:00:00", "100000:00:01", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        Result r = runTool(d.path(), {"--max-length", bad, "s.tsf", "o.wav"});
        // A bad value is a usage error, status 2, and the message quotes it as given, the empty
        // string included.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "brzdekomat-render: --max-length: \"" + std::string(bad) +
                             "\" nie jest czasem G:MM:SS, M:SS ani liczbą sekund od 1 s do 100000 "
                             "godzin (zobacz brzdekomat-render --help)\n");
    }
}

// --- Outputs that are no regular file ------------------------------------------------------

namespace {

// A FIFO's reader, as a player would be: reads all it gets, on a thread of its own.
// Or, given a limit, one that goes away after that many bytes.
class FifoReader {
  public:
    // The thread starts at once and blocks in open until some writer opens the FIFO; each read
    // asks for at most what is left of the limit, so no more than limit bytes are ever kept.
    explicit FifoReader(fs::path path, std::size_t limit = SIZE_MAX) : path_(std::move(path)) {
        thread_ = std::thread([this, limit] {
            int fd = open(path_.c_str(), O_RDONLY);
            char buf[65536];
            // The loop ends on a failed open, on the limit, on end of data (read returns 0) or on
            // an error; SIZE_MAX leaves only the last two.
            for (ssize_t n; fd >= 0 && bytes_.size() < limit &&
                            (n = read(fd, buf, std::min(sizeof buf, limit - bytes_.size()))) > 0;)
                bytes_.append(buf, static_cast<std::size_t>(n));
            if (fd >= 0)
                close(fd);
            // Set last, after the descriptor is closed, so finish() stops poking the FIFO only
            // once the reader has let go of it.
            done_ = true;
        });
    }
    // Once the writer has ended: what came. A reader still waiting for a
    // writer that never opened gets an end of its own.
    std::string finish() {
        // A writer opened without blocking fails while no reader is there and, once the reader is
        // stuck in open, lets it through and closes at once, giving it an end of data; retried
        // every millisecond until the thread is done.
        while (!done_) {
            int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
            usleep(1000);
        }
        // bytes_ is touched only by the thread until this join, so it is read here without a race.
        thread_.join();
        return bytes_;
    }
    // A std::thread still joinable at destruction calls std::terminate, so a reader never finished
    // explicitly is finished here.
    ~FifoReader() {
        if (thread_.joinable())
            finish();
    }

  private:
    fs::path path_;
    std::string bytes_;
    // Atomic because finish() polls it from another thread while the reader thread sets it.
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// lstat, not stat: the path itself must still be the FIFO, so a symlink or a regular file put in
// its place fails the check.
bool isFifo(const fs::path &p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

} // namespace

class RenderStream : public RenderTool {
  protected:
    void SetUp() override {
        sounds(48000);
        // Pauses of 10, 7 and 300 ms make 317 ms, the length expectSame() checks.
        d.write("s.tsf", songFile(song({{"a.wav", 10}, {"b.wav", 7}, {"c.wav", 300}})));
    }
    // The same song rendered to a regular file in that format, read back.
    Audio reference(const std::string &format) {
        // Rendered to a regular file and removed again, so the callers' listings of the directory
        // are unchanged by it.
        const std::string name = "ref." + format;
        Result r = runTool(d.path(), {"s.tsf", name});
        EXPECT_EQ(r.status, 0) << r.err;
        Audio a = readAudio(d.path() / name);
        fs::remove(d.path() / name);
        return a;
    }
    // Bytes a reader got, decoded.
    Audio decode(const std::string &bytes) {
        // The bytes go through a file because readStream reads from a path.
        d.write("got.bin", bytes);
        Audio a = readStream(d.path() / "got.bin");
        fs::remove(d.path() / "got.bin");
        return a;
    }
    void expectSame(const Audio &got, const Audio &want) {
        ASSERT_TRUE(got.ok);
        ASSERT_TRUE(want.ok);
        EXPECT_EQ(got.info.samplerate, 48000);
        EXPECT_EQ(got.info.channels, 2);
        // The 317 ms of the song's pauses as a number of frames at 48000 Hz.
        EXPECT_EQ(got.info.frames, render::Ramka(317, 48000));
        EXPECT_TRUE(got.samples == want.samples) << "the same samples as a regular file's";
    }
};

TEST_F(RenderStream, AFifoGetsTheStreamAndStaysAFifo) {
    ASSERT_EQ(mkfifo((d.path() / "fifo").c_str(), 0600), 0);
    // A relative target, resolved beside the link, so link.opus leads to the FIFO.
    fs::create_symlink("fifo", d.path() / "link.opus");
    // FLAC is lossless: the samples of the WAV. Vorbis and Opus decode to what
    // a regular file of theirs holds.
    struct Case {
        std::vector<std::string> args;
        const char *reference;
    } cases[] = {
        {{"--format", "flac", "s.tsf", "fifo"}, "wav"},
        {{"--format=.OGG", "s.tsf", "fifo"}, "ogg"},
        {{"s.tsf", "link.opus"}, "opus"}, // through a link, by the link's extension
    };
    // Taken once: the FIFO and the link are in it, and every case must leave exactly these
    // entries.
    const std::set<std::string> before = listing(d.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reference);
        // The reference is made before the reader starts, so its own run is never taken as the
        // FIFO's writer.
        Audio want = reference(c.reference);
        // Started before the tool, whose opening of the FIFO for writing waits for a reader.
        FifoReader reader(d.path() / "fifo");
        Result r = runTool(d.path(), c.args);
        // Called once the tool has exited, so the reader has seen the writer's end.
        std::string bytes = reader.finish();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        expectSame(decode(bytes), want);
        EXPECT_TRUE(isFifo(d.path() / "fifo")) << "never replaced by a regular file";
        EXPECT_TRUE(fs::is_symlink(d.path() / "link.opus"));
        EXPECT_EQ(listing(d.path()), before) << "no temporary file beside it";
    }
}

TEST_F(RenderStream, AReaderThatGoesAwayEndsTheRenderAsItEndsAnyWriter) {
    // Two seconds of noise: far more FLAC than a pipe holds, so the render
    // still writes after the reader has gone.
    std::vector<float> noise;
    // 2 s × 48000 frames × 2 channels of interleaved samples.
    noise.reserve(std::size_t{2} * 48000 * 2);
    // Each step wraps modulo 2^32; shifting right by 17 keeps 15 bits, 0 to 32767, and taking away
    // 16384 and dividing by 32768 gives values from -0.5 up to just under 0.5.
    std::uint32_t x = 1;
    for (int i = 0; i < 2 * 48000 * 2; ++i)
        noise.push_back(
            static_cast<float>(static_cast<int>((x = x * 1664525 + 1013904223) >> 17) - 16384) /
            32768.0f);
    writeSound(d, "noise.wav", {2, noise}, 48000);
    d.write("noise.tsf", songFile(song({{"noise.wav", 10}})));
    ASSERT_EQ(mkfifo((d.path() / "fifo.flac").c_str(), 0600), 0);
    // The same reader, gone after 100 bytes, is met once with SIGPIPE at its default action and
    // once with it ignored.
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as it comes");
        FifoReader reader(d.path() / "fifo.flac", 100);
        // An ignored signal stays ignored in the child, as a shell may leave it.
        auto old = std::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
        Tool t(d.path(), {"noise.tsf", "fifo.flac"});
        std::signal(SIGPIPE, old);
        Result r = t.finish();
        // Exactly 100 bytes came, so the reader went away while the render still had more to
        // write.
        EXPECT_EQ(reader.finish().size(), 100u);
        // Ignored, the write fails with the pipe closed and the tool reports it with status 1; at
        // its default, the signal ends the tool with nothing written to standard error.
        if (ignored) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "brzdekomat-render: fifo.flac: nie można zapisać pliku: odbiorca "
                             "zamknął potok\n");
        } else {
            EXPECT_EQ(r.status, 128 + SIGPIPE) << "as cat ends in a pipe: by the signal";
            EXPECT_EQ(r.err, "");
        }
        // Either way the FIFO is left as it was.
        EXPECT_TRUE(isFifo(d.path() / "fifo.flac"));
    }
}

TEST_F(RenderStream, StandardOutputGetsTheStreamInTheFormatAsked) {
    for (const char *format : {"flac", "ogg", "opus"}) {
        SCOPED_TRACE(format);
        // FLAC is compared with the WAV reference, being lossless; the lossy formats with a
        // regular file of their own.
        Audio want = reference(std::string(format) == "flac" ? "wav" : format);
        const std::set<std::string> before = listing(d.path());
        // "-" names standard output, so the stream arrives in r.out.
        Result r = runTool(d.path(), {"--format", format, "s.tsf", "-"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(listing(d.path()), before) << "no file named -";
        expectSame(decode(r.out), want);
    }
}

TEST_F(RenderStream, ACharacterDeviceGetsTheStreamAndStaysADevice) {
    // The device number from before, to check afterwards that /dev/null is still the same
    // character device and not a file put in its place.
    struct stat was {};
    ASSERT_EQ(stat("/dev/null", &was), 0);
    // A listing of /dev, to show that no temporary file was made beside the device.
    const std::set<std::string> dev = listing("/dev");
    for (const char *format : {"flac", "ogg", "opus"}) {
        SCOPED_TRACE(format);
        Result r = runTool(d.path(), {"--format", format, "s.tsf", "/dev/null"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    struct stat now {};
    ASSERT_EQ(stat("/dev/null", &now), 0);
    EXPECT_TRUE(S_ISCHR(now.st_mode));
    EXPECT_EQ(now.st_rdev, was.st_rdev);
    EXPECT_EQ(listing("/dev"), dev) << "no temporary file beside /dev/null";
    // A device that takes nothing: the write's failure, and still a device.
    Result full = runTool(d.path(), {"--format", "flac", "s.tsf", "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "brzdekomat-render: /dev/full: nie można zapisać pliku: brak miejsca na "
                        "dysku\n");
    EXPECT_EQ(listing("/dev"), dev);
}

TEST_F(RenderStream, ATerminalIsRefusedBeforeAnythingIsWritten) {
    int master = -1, slave = -1;
    // The master side sees whatever is written to the slave, so it shows whether anything reached
    // the terminal.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string name = ptsname(master);
    Tool byStdout(d.path(), {"--format", "flac", "s.tsf", "-"}, {}, false, slave);
    Result r = byStdout.finish();
    // The first run is given "-", the second the terminal's own path, so the refusal is checked
    // both ways.
    Result byName = runTool(d.path(), {"--format", "ogg", "s.tsf", name});
    // The slave still open, so that only data would wake the master.
    pollfd p{master, POLLIN, 0};
    // A timeout of 100 ms; poll returns 0 when no data arrived in that time.
    EXPECT_EQ(poll(&p, 1, 100), 0) << "nothing reached the terminal";
    // Closed only after the poll, since a closed slave would wake the master with a hangup instead
    // of data.
    close(slave);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "brzdekomat-render: -: to terminal; zapisz dźwięk do pliku albo potoku\n");
    EXPECT_EQ(byName.status, 2);
    EXPECT_EQ(byName.err,
              "brzdekomat-render: " + name + ": to terminal; zapisz dźwięk do pliku albo potoku\n");
    close(master);
}

TEST_F(RenderStream, FormatsThatSeekAndUnknownFormatsAreRefusedWithoutWaitingOnAFifo) {
    // No reader: a refusal must come without opening the FIFO.
    for (const char *name : {"fifo.wav", "fifo.AIFF", "fifo"})
        ASSERT_EQ(mkfifo((d.path() / name).c_str(), 0600), 0);
    // brak.wav does not exist, so the song cannot be rendered; this refusal, status 1, must still
    // come before the FIFO is opened.
    d.write("nosound.tsf", songFile(song({{"a.wav", 10}, {"brak.wav", 10}})));
    d.write("3s.tsf", songFile(song({{"a.wav", 3000}})));
    const std::string seeks = " wymaga przewijania pliku; potok, urządzenie i standardowe "
                              "wyjście przyjmują tylko .flac, .ogg, .opus, .mid, .tsf";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string line;
    } cases[] = {
        {{"s.tsf", "fifo.wav"}, 2, "fifo.wav: format .wav" + seeks},
        {{"s.tsf", "fifo.AIFF"}, 2, "fifo.AIFF: format .aiff" + seeks},
        {{"--format", "wav", "s.tsf", "fifo"}, 2, "fifo: format .wav" + seeks},
        {{"--format", "aiff", "s.tsf", "-"}, 2, "-: format .aiff" + seeks},
        {{"--format", "wav", "s.tsf", "/dev/null"}, 2, "/dev/null: format .wav" + seeks},
        {{"s.tsf", "fifo"},
         2,
         "fifo: nieznany format pliku wyjściowego; obsługiwane: .wav, .flac, .ogg, .aiff, .opus, "
         ".mid, .tsf (albo opcja --format)"},
        {{"s.tsf", "-"},
         2,
         "-: standardowe wyjście nie ma rozszerzenia; podaj format opcją --format (.flac, .ogg, "
         ".opus, .mid, .tsf)"},
        {{"--format", "mp3", "s.tsf", "-"},
         2,
         "--format: \"mp3\" nie jest formatem; obsługiwane: .wav, .flac, .ogg, .aiff, .opus, "
         ".mid, .tsf (zobacz brzdekomat-render --help)"},
        {{"--format", "", "s.tsf", "-"},
         2,
         "--format: \"\" nie jest formatem; obsługiwane: .wav, .flac, .ogg, .aiff, .opus, "
         ".mid, .tsf (zobacz brzdekomat-render --help)"},
        {{"--format", "opus", "--rate", "44100", "s.tsf", "fifo"},
         2,
         "fifo: format .opus zapisuje tylko częstotliwości 8000, 12000, 16000, 24000 i 48000 Hz"},
        {{"--format", "flac", "nosound.tsf", "fifo"},
         1,
         "brak.wav: nie można otworzyć dźwięku: nie ma takiego pliku ani katalogu"},
        {{"--format", "flac", "--max-length", "0:00:01", "3s.tsf", "fifo"},
         1,
         "3s.tsf: utwór trwa 0:00:03, dłużej niż dozwolone 0:00:01; granicę zmienia opcja "
         "--max-length"},
    };
    // Refusals of arguments and formats exit with status 2, refusals of the song's content with 1;
    // none writes to standard output or adds or removes a file.
    const std::set<std::string> before = listing(d.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Result r = runTool(d.path(), c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "brzdekomat-render: " + c.line + "\n");
        EXPECT_EQ(r.out, "") << "nothing on standard output";
        EXPECT_EQ(listing(d.path()), before);
        // Every FIFO must still be a FIFO after each refusal, never replaced by a regular file.
        for (const char *name : {"fifo.wav", "fifo.AIFF", "fifo"})
            EXPECT_TRUE(isFifo(d.path() / name));
    }
}
