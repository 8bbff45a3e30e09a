// brzdekomat-render: the schedule and the progress bar as parts, and the tool
// itself run as a process on files it renders, read back through libsndfile.
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <set>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "render/render.h"
#include "support/e2e.h"
#include "support/process.h"
#include "support/wav.h"

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

// --- Running the tool ---------------------------------------------------------

struct Result {
    // Stays -1 only if finish never runs; after finish it holds the tool's exit code, and a death
    // by signal shows as 128 plus the signal number.
    int status = -1; // exit status, or 128 + signal
    // Captured stdout and stderr; when stderr went to a pseudo-terminal, err holds the text read
    // from its master side.
    std::string out, err;
};

// Runs the tool as a child process. The constructor starts it, waitForErr and signal may be called
// while it runs, and finish is called once to reap it and collect its output.
class Tool {
  public:
    // Starts the tool in dir; stderr goes to a pseudo-terminal when asked.
    Tool(const fs::path &dir, const std::vector<std::string> &args,
         std::map<std::string, std::string> env = {}, bool stderrTty = false) {
        // home_ is declared before child_, so the private home directory already exists here, and
        // it outlives the child on destruction.
        testing_support::ChildOptions options;
        options.argv = {RENDER_BIN};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        // The environment is built from scratch, so the host's locale and other variables never
        // reach the tool; entries in env replace or add to these three, which is how the locale
        // tests set LC_ALL.
        options.env = {
            {"PATH", "/usr/bin:/bin"}, {"HOME", home_.path().string()}, {"LANG", "C.UTF-8"}};
        for (auto &[k, v] : env)
            options.env[k] = v;
        options.dir = dir.string();
        int master = -1, slave = -1;
        // The slave end becomes the child's stderr, so the tool sees a terminal there, which the
        // progress bar requires.
        if (stderrTty) {
            if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
                throw std::runtime_error("openpty");
            options.stderrFd = slave;
        }
        child_ = std::make_unique<testing_support::Child>(options);
        // The parent drops its copy of the slave once the child holds one, and keeps only the
        // master to read what the tool wrote.
        if (stderrTty) {
            close(slave);
            terminal_ = master;
        }
    }
    ~Tool() {
        if (terminal_ >= 0)
            close(terminal_);
    }
    // Without a terminal, waiting is left to Child. With one, the text is polled in 10 ms slices;
    // t counts slices rather than wall time, so a slice that returns early on data still counts
    // 10, and 20000 ms allows at most 2000 reads.
    bool waitForErr(const std::string &text, int ms) {
        if (terminal_ < 0)
            return child_->waitForErr(text, ms);
        for (int t = 0; t < ms && terminalText_.find(text) == std::string::npos; t += 10)
            readTerminal(10);
        return terminalText_.find(text) != std::string::npos;
    }
    void signal(int sig) { child_->signal(sig); }
    // The exit status is taken first, and the terminal is drained afterwards: reading stops once
    // 100 ms pass with nothing, or the read fails after the child's end has closed, so nothing the
    // tool wrote just before exiting is lost.
    Result finish() {
        Result r;
        r.status = child_->finish();
        while (terminal_ >= 0 && readTerminal(100)) {
        }
        r.out = child_->out();
        r.err = terminal_ >= 0 ? terminalText_ : child_->err();
        return r;
    }

  private:
    // What the tool wrote to its terminal; false once nothing more comes.
    bool readTerminal(int ms) {
        // poll returns 0 on timeout and -1 on error; both end reading.
        pollfd p{terminal_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return false;
        char buf[4096];
        ssize_t n = read(terminal_, buf, sizeof buf);
        // Zero or a negative count, which is end of file or an error on the master, also means
        // nothing more will come.
        if (n <= 0)
            return false;
        terminalText_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    TempDir home_; // whatever a library keeps there stays out of dir
    std::unique_ptr<testing_support::Child> child_;
    int terminal_ = -1;
    std::string terminalText_;
};

// Runs the tool to completion with stderr on a pipe, never a terminal.
Result runTool(const fs::path &dir, const std::vector<std::string> &args,
               std::map<std::string, std::string> env = {}) {
    return Tool(dir, args, std::move(env)).finish();
}

// --- Files ----------------------------------------------------------------------

struct Audio {
    // Zero-initialised, as libsndfile expects when a file is opened for reading.
    SF_INFO info{};
    std::vector<float> samples; // stereo interleaved
    bool ok = false;
    // Indexes as stereo whatever info.channels says, and returns silence past the end, so a file
    // shorter than expected compares as zeros instead of reading out of bounds; frame 3, channel 1
    // is index 7.
    float at(std::int64_t frame, int channel) const {
        std::size_t i = static_cast<std::size_t>(frame) * 2 + channel;
        return i < samples.size() ? samples[i] : 0.0f;
    }
};

Audio readAudio(const fs::path &path) {
    Audio a;
    // On failure ok stays false and samples stay empty.
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &a.info);
    if (!f)
        return a;
    a.samples.resize(static_cast<std::size_t>(a.info.frames) * a.info.channels);
    // ok requires every frame the header announces to be read back.
    a.ok = sf_readf_float(f, a.samples.data(), a.info.frames) == a.info.frames;
    sf_close(f);
    return a;
}

// Sounds that 16-bit PCM holds exactly and that differ from frame to frame,
// so a sample out of place shows.
std::vector<float> ramp(int frames, int channels, int start, int step) {
    std::vector<float> x;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            x.push_back(static_cast<float>(start + f * step + c * 500) / 32768.0f);
    return x;
}

// A test's own copy of a sound file, used to predict the rendered output.
struct Sound {
    int channels;
    std::vector<float> samples;
    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size()) / channels; }
    // A mono sound gives the same sample to both output channels, since c is ignored unless there
    // are two channels.
    float at(std::int64_t f, int c) const {
        return samples[f * channels + (channels == 2 ? c : 0)];
    }
};

// The ASSERT returns only from this helper, so the caller goes on even when the write failed.
void writeSound(const TempDir &d, const std::string &name, const Sound &s, int rate) {
    testing_support::Wav w;
    w.rate = rate;
    w.channels = s.channels;
    w.samples = s.samples;
    ASSERT_TRUE(testing_support::writeWav((d.path() / name).string(), w));
}

// Names only, one level deep; comparing two listings shows whether any output or temporary file
// was left behind.
std::set<std::string> listing(const fs::path &dir) {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// What the song must sound like: one voice per sound, a note restarting its
// sound; each voice at the volume, the voices summed.
std::vector<float> expected(const render::Plan &plan, const std::vector<Sound> &sounds,
                            float volume, std::int64_t frames) {
    // Stereo interleaved and zeroed; frames must cover every voice's end, which check ensures by
    // taking the maximum.
    std::vector<float> out(static_cast<std::size_t>(frames) * 2, 0.0f);
    for (std::size_t n = 0; n < plan.nuty.size(); ++n) {
        const render::Nuta &note = plan.nuty[n];
        // The next note of the same sound index cuts this voice. For example, a at frame 0 and a
        // again at 480 means the first voice plays frames 0 to 479.
        std::int64_t until = frames;
        for (std::size_t m = n + 1; m < plan.nuty.size(); ++m)
            if (plan.nuty[m].dzwiek == note.dzwiek) {
                until = plan.nuty[m].ramka;
                break;
            }
        const Sound &s = sounds[note.dzwiek];
        for (std::int64_t f = note.ramka; f < std::min(until, note.ramka + s.frames()); ++f)
            for (int c = 0; c < 2; ++c)
                out[f * 2 + c] += volume * s.at(f - note.ramka, c);
    }
    return out;
}

// Builds a song with the title T; each pair is a sound name and the pause in ms after its note.
Utwor song(std::vector<std::pair<std::string, int>> notes) {
    Utwor u;
    u.tytul = "T";
    for (auto &[name, pause] : notes) {
        u.dzwieki.push_back(name);
        u.pauzy.push_back(pause);
    }
    return u;
}

std::string songFile(const Utwor &u) {
    // Space-separated text with a trailing blank: the title, a fixed second field, the note count,
    // then each name and pause in order. The bad.tsf case corrupts that second field.
    std::string s = "T 2026 " + std::to_string(u.dzwieki.size()) + " ";
    for (std::size_t i = 0; i < u.dzwieki.size(); ++i)
        s += u.dzwieki[i] + " " + std::to_string(u.pauzy[i]) + " ";
    return s;
}

} // namespace

// --- The schedule -------------------------------------------------------------------

TEST(RenderPlan, OnsetsComeFromTheMillisecondSumWithoutDrift) {
    // 1 ms is 44.1 frames: rounding each pause would lose 0.1 frame a note.
    Utwor u = song({});
    // Notes alternate b, a, starting with b, each followed by a 1 ms pause.
    for (int i = 0; i < 1000; ++i)
        u.dzwieki.push_back(i % 2 ? "a" : "b"), u.pauzy.push_back(1);
    render::Plan p = render::Zaplanuj(u, 44100);
    ASSERT_EQ(p.nuty.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(p.nuty[i].ramka, (i * 441 + 5) / 10) << "note " << i;
    EXPECT_EQ(p.koniecPauz, 44100);
    // Sounds are numbered in order of first appearance, so b is 0 and a is 1.
    EXPECT_EQ(p.dzwieki, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(p.nuty[1].dzwiek, 1);
}

TEST(RenderPlan, FramesOfLongSongsDoNotOverflow) {
    EXPECT_EQ(render::Ramka(0, 48000), 0);
    EXPECT_EQ(render::Ramka(5, 44100), 221);        // 220.5 rounds up
    // ms × 192000 would be about 4.1e19, beyond int64; splitting into whole seconds and the
    // remaining milliseconds gives the exact 192 × ms, about 4.1e16.
    std::int64_t ms = INT64_C(100000) * 2147483647; // the longest song a file can hold
    EXPECT_EQ(render::Ramka(ms, 192000), ms / 1000 * 192000 + (ms % 1000) * 192);
}

TEST(RenderPlan, APauseOf9999EndsTheSongAtItsNote) {
    render::Plan p = render::Zaplanuj(song({{"a", 10}, {"b", 9999}, {"c", 10}, {"a", 5}}), 48000);
    // Only a and b are scheduled: b at 10 ms, which is 480 frames at 48 kHz, and c and the last a
    // come after the 9999.
    ASSERT_EQ(p.nuty.size(), 2u);
    EXPECT_EQ(p.nuty[1].ramka, 480);
    EXPECT_EQ(p.koniecPauz, 480) << "no wait after the 9999 note";
    // Every distinct sound is still loaded, as playback loads them all.
    EXPECT_EQ(p.dzwieki, (std::vector<std::string>{"a", "b", "c"}));
}

// --- The progress bar ------------------------------------------------------------------

TEST(RenderProgress, AppearsOnATerminalAfterASecondAndIsClearedAtTheEnd) {
    // The clock is in ms and written under the test's control, and the writer collects everything
    // Postep prints; true says stderr is a terminal.
    std::int64_t now = 0;
    std::string written;
    render::Postep p(
        true, [&] { return now; }, [&](const std::string &s) { written += s; });
    now = 999;
    p.pokaz(10, 100);
    EXPECT_EQ(written, "") << "a short render shows nothing";
    // One second after the start is the first moment the bar may appear, each time prefixed by a
    // carriage return so it redraws the same line.
    now = 1000;
    p.pokaz(10, 100);
    EXPECT_EQ(written, "\r" + render::Postep::pasek(10, 100));
    now = 1050;
    // 50 ms after the last update is too soon; the next one comes at 100 ms.
    p.pokaz(20, 100);
    EXPECT_EQ(written, "\r" + render::Postep::pasek(10, 100)) << "at most ten updates a second";
    now = 1100;
    p.pokaz(20, 100);
    EXPECT_NE(written.find("\r" + render::Postep::pasek(20, 100)), std::string::npos);
    written.clear();
    p.zakoncz();
    EXPECT_EQ(written.front(), '\r');
    EXPECT_EQ(written.back(), '\r');
    EXPECT_EQ(written.find_first_not_of(" \r"), std::string::npos) << "only blanks the line";
    // The bar is 70 characters: 14 for the label and bracket, 50 cells, the closing bracket, a
    // space and 4 for the percentage, so the blanking line stays under 82.
    EXPECT_LT(written.size(), 82u);

    // Constructed with false, this stands for stderr on a pipe: even after 5 seconds nothing is
    // written, and zakoncz writes nothing either.
    render::Postep pipe(
        false, [&] { return now; }, [&](const std::string &s) { written += s; });
    written.clear();
    now = 5000;
    pipe.pokaz(1, 2);
    pipe.zakoncz();
    EXPECT_EQ(written, "") << "nothing off a terminal";
}

TEST(RenderProgress, BarShowsThePercentage) {
    EXPECT_EQ(render::Postep::pasek(0, 10),
              "Renderowanie [..................................................]   0%");
    EXPECT_EQ(render::Postep::pasek(1, 2),
              "Renderowanie [#########################.........................]  50%");
    EXPECT_EQ(render::Postep::pasek(7, 7),
              "Renderowanie [##################################################] 100%");
    // A total of zero counts as complete; offset 65 is just past the closing bracket at 64.
    EXPECT_EQ(render::Postep::pasek(0, 0).substr(65), " 100%");
}

// --- Rendering, to the sample -------------------------------------------------------------

class RenderTool : public ::testing::Test {
  protected:
    // a: a mono ramp of 30 ms, b: a stereo ramp of 5 ms, c: mono, 2 ms.
    void sounds(int rate) {
        // check reads rate_, so sounds must be called before check.
        rate_ = rate;
        // At 48 kHz a is 1440 frames, b 240 and c 96; at 44.1 kHz the integer division gives 1323,
        // 220 and 88.
        all_ = {{1, ramp(rate * 30 / 1000, 1, 3000, 3)},
                {2, ramp(rate * 5 / 1000, 2, -4000, -5)},
                {1, ramp(rate * 2 / 1000, 1, 2000, 11)}};
        writeSound(d, "a.wav", all_[0], rate);
        writeSound(d, "b.wav", all_[1], rate);
        writeSound(d, "c.wav", all_[2], rate);
    }
    // Renders u and compares every frame with what it must hold.
    void check(const Utwor &u, std::vector<std::string> args, float volume) {
        // Each call rewrites s.tsf and overwrites out.wav in the same directory.
        d.write("s.tsf", songFile(u));
        args.push_back("s.tsf");
        args.push_back("out.wav");
        Result r = runTool(d.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        // The expected onsets come from the library's own Zaplanuj, so this compares mixing, not
        // scheduling; the RenderPlan tests pin the schedule itself.
        render::Plan plan = render::Zaplanuj(u, rate_);
        std::vector<Sound> bySound;
        for (const std::string &name : plan.dzwieki)
            bySound.push_back(all_[name[0] - 'a']);
        // Output length is the later of the last pause's end and any voice's full length from its
        // onset.
        std::int64_t length = plan.koniecPauz;
        for (const render::Nuta &n : plan.nuty)
            length = std::max(length, n.ramka + bySound[n.dzwiek].frames());
        Audio a = readAudio(d.path() / "out.wav");
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.info.samplerate, rate_);
        EXPECT_EQ(a.info.channels, 2);
        EXPECT_EQ(a.info.frames, length) << "until the last sound ends or the last pause";
        std::vector<float> want = expected(plan, bySound, volume, length);
        int wrong = 0;
        for (std::int64_t f = 0; f < length && wrong < 5; ++f)
            for (int c = 0; c < 2; ++c)
                if (std::abs(a.at(f, c) - want[f * 2 + c]) > 1.01f / 32768) {
                    ADD_FAILURE() << "frame " << f << " channel " << c << ": " << a.at(f, c)
                                  << " instead of " << want[f * 2 + c];
                    ++wrong;
                }
    }
    TempDir d;
    int rate_ = 0;
    std::vector<Sound> all_;
};

TEST_F(RenderTool, EachNoteStartsAtItsFrameAtItsLevel) {
    // Notes close together (a overlaps b and c), fractions of a frame at 44.1 kHz.
    const Utwor u = song(
        {{"a.wav", 3}, {"b.wav", 1}, {"c.wav", 7}, {"b.wav", 0}, {"c.wav", 13}, {"b.wav", 40}});
    for (int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        sounds(rate);
        // Sounds are written at the output rate, so no resampling is involved; volume 10 means a
        // gain of exactly 1.
        check(u, {"--rate", std::to_string(rate), "--volume", "10"}, 1.0f);
    }
}

TEST_F(RenderTool, VolumeComesFromTheOptionElseConfingElseTheDefault) {
    sounds(48000);
    const Utwor u = song({{"a.wav", 10}, {"b.wav", 20}});
    {
        SCOPED_TRACE("no Confing.tdf: the program's default");
        // Without Confing.tdf or an option the expected gain is 0.8.
        check(u, {}, 0.8f);
    }
    // The test expects this Confing.tdf to yield a gain of 0.3; it stays in d, so the two cases
    // after it run with it present.
    d.write("Confing.tdf", "3 0 7 0 0 0 0 ");
    {
        SCOPED_TRACE("Confing.tdf");
        check(u, {}, 0.3f);
    }
    {
        SCOPED_TRACE("--volume over Confing.tdf");
        // The --option=value form is accepted as well, and the option wins over the file.
        check(u, {"--volume=6"}, 0.6f);
    }
    {
        SCOPED_TRACE("silence, the full length");
        // Gain zero still writes the full length, all zeros.
        check(u, {"--volume", "0"}, 0.0f);
    }
}

TEST_F(RenderTool, ANoteOfASoundStillSoundingRestartsIt) {
    // a sits at 0 ms and 10 ms, c and a at 14 ms, and the last pause ends the song at 114 ms,
    // which is 5472 frames, longer than the last a's end at 44 ms.
    sounds(48000);
    // a lasts 30 ms: the second a cuts the first, the third cuts the second.
    check(song({{"a.wav", 10}, {"a.wav", 4}, {"c.wav", 0}, {"a.wav", 100}}), {"--volume", "10"},
          1.0f);
}

TEST_F(RenderTool, APauseOf9999EndsTheSongAtThatNote) {
    sounds(48000);
    // The 9999 note sounds to its end; the notes after it never sound.
    check(song({{"a.wav", 10}, {"b.wav", 9999}, {"c.wav", 0}, {"a.wav", 500}}), {"--volume", "10"},
          1.0f);
    // A first note with 9999 ends the song at frame 0; the file lasts as long as c.
    check(song({{"c.wav", 9999}, {"a.wav", 10}}), {"--volume", "10"}, 1.0f);
}

TEST_F(RenderTool, TheLastPauseLongerThanTheSoundsIsSilence) {
    sounds(48000);
    // b starts at 10 ms and ends at 15 ms; the song lasts 260 ms, which is 12480 frames, and
    // everything after b is zero.
    check(song({{"c.wav", 10}, {"b.wav", 250}}), {"--volume", "10"}, 1.0f);
    // An empty song has length zero and must still produce a readable file.
    check(song({}), {}, 1.0f); // no notes: an empty file
}

TEST_F(RenderTool, AResampledSoundRingsOutToItsLastSample) {
    sounds(48000);
    d.write("s.tsf", songFile(song({{"b.wav", 1}, {"a.wav", 0}})));
    // The sounds stay at 48 kHz while the output is 44.1 kHz, so the tool must resample them.
    Result r = runTool(d.path(), {"--rate", "44100", "s.tsf", "out.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    Audio a = readAudio(d.path() / "out.wav");
    ASSERT_TRUE(a.ok);
    // a: 1440 frames at 48 kHz are 1323 at 44.1 kHz, begun at frame 44; the
    // resampler's last frame may add one.
    EXPECT_GE(a.info.frames, 44 + 1323);
    EXPECT_LE(a.info.frames, 44 + 1324);
    // a's ramp never comes near zero, so a zero in the last frame would mean padding after the
    // sound.
    EXPECT_NE(a.at(a.info.frames - 1, 0), 0.0f) << "no silence after the sound";
    // At frame 1000 b has ended and only a plays: (1000 − 44) × 48000 / 44100 is 1040 in integer
    // division, so the expected sample is (3000 + 3120)/32768 at the default 0.8, with a tolerance
    // of about 33 steps, well above the 3 between neighbours.
    EXPECT_NEAR(a.at(1000, 0),
                static_cast<float>(3000 + (1000 - 44) * 48000 / 44100 * 3) / 32768 * 0.8f, 0.001f);
}

TEST_F(RenderTool, ASumBeyondFullScaleClipsInsteadOfWrapping) {
    Sound loud{1, std::vector<float>(100, 0.75f)}, low{1, std::vector<float>(100, -0.75f)};
    writeSound(d, "x.wav", loud, 48000);
    writeSound(d, "y.wav", loud, 48000);
    writeSound(d, "z.wav", low, 48000);
    writeSound(d, "w.wav", low, 48000);
    // x and y both start at frame 0; z and w both start at 10 ms, which is frame 480; each lasts
    // 100 frames.
    d.write("s.tsf", songFile(song({{"x.wav", 0}, {"y.wav", 10}, {"z.wav", 0}, {"w.wav", 10}})));
    Result r = runTool(d.path(), {"--volume", "10", "s.tsf", "out.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    Audio a = readAudio(d.path() / "out.wav");
    ASSERT_TRUE(a.ok);
    for (int c = 0; c < 2; ++c) {
        // 0.75 + 0.75 must become the largest positive 16-bit value, read back as 32767/32768.
        EXPECT_EQ(a.at(50, c), 32767.0f / 32768) << "1.5 is full scale";
        EXPECT_EQ(a.at(530, c), -1.0f) << "-1.5 is full scale";
    }
}

// --- Output formats ----------------------------------------------------------------------------

TEST_F(RenderTool, EveryFormatReadsBackWithItsLengthAndRate) {
    sounds(48000);
    d.write("s.tsf", songFile(song({{"a.wav", 10}, {"b.wav", 300}})));
    struct Case {
        const char *out;
        int rate;
        // For .opus libsndfile reports the Ogg container, so the expected major type is
        // SF_FORMAT_OGG.
        int major;
        bool lossless;
    } cases[] = {
        {"o.wav", 48000, SF_FORMAT_WAV, true},    {"o.flac", 48000, SF_FORMAT_FLAC, true},
        {"o.ogg", 48000, SF_FORMAT_OGG, false},   {"o.aiff", 48000, SF_FORMAT_AIFF, true},
        {"o.opus", 48000, SF_FORMAT_OGG, false},  {"O.WAV", 48000, SF_FORMAT_WAV, true},
        {"r.flac", 44100, SF_FORMAT_FLAC, false}, {"r.opus", 24000, SF_FORMAT_OGG, false},
    };
    // Rendered with default options as the reference the lossless cases must match exactly.
    Result first = runTool(d.path(), {"s.tsf", "ref.wav"});
    ASSERT_EQ(first.status, 0) << first.err;
    Audio ref = readAudio(d.path() / "ref.wav");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out);
        Result r = runTool(d.path(), {"--rate", std::to_string(c.rate), "s.tsf", c.out});
        ASSERT_EQ(r.status, 0) << r.err;
        Audio a = readAudio(d.path() / c.out);
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.info.format & SF_FORMAT_TYPEMASK, c.major);
        EXPECT_EQ(a.info.samplerate, c.rate);
        EXPECT_EQ(a.info.channels, 2);
        // The song ends at 10 + 300 ms, after a's 30 ms and b's 5 ms, so the length is the pause
        // end at the output rate.
        EXPECT_EQ(a.info.frames, render::Ramka(310, c.rate)) << "the last pause ends last";
        if (c.lossless) {
            EXPECT_EQ(a.samples, ref.samples);
        }
    }
    // a, b, c, s.tsf, ref.wav and one file per case: any temporary file left would raise the
    // count.
    EXPECT_EQ(listing(d.path()).size(), 4u + 1 + std::size(cases)) << "no temporary file left";
}

// --- Errors ------------------------------------------------------------------------------------

TEST_F(RenderTool, ErrorsSayWhichFileAndWhyAndLeaveNoOutput) {
    sounds(48000);
    d.write("s.tsf", songFile(song({{"a.wav", 10}})));
    d.write("bad.tsf", "T x 1 a.wav 10 ");
    d.write("nosound.tsf", songFile(song({{"a.wav", 10}, {"brak.wav", 10}})));
    // Sounds after a 9999 note are still opened, so a missing one fails the render.
    d.write("after9999.tsf", songFile(song({{"a.wav", 9999}, {"brak.wav", 10}})));
    d.write("esc.tsf", songFile(song({{"a.wav", 10}, {"x\x1b]0;y\x07.wav", 10}})));
    d.write("text.wav", "not a sound");
    // Used as both song and output, to show that an output naming an input is refused before
    // anything is written.
    d.write("w.wav", songFile(song({{"a.wav", 10}}))); // a song under a sound's extension
    d.write("notsound.tsf", songFile(song({{"text.wav", 10}})));
    fs::create_directory(d.path() / "dir.wav");
    d.write("dirsound.tsf", songFile(song({{"a.wav", 10}, {"dir.wav", 10}})));
    // A render that opened the fifo for reading would block with no writer and hang the test.
    ASSERT_EQ(::mkfifo((d.path() / "fifo.tsf").c_str(), 0600), 0); // refused, never waited on
    // Every case must leave the directory exactly as it is here.
    const std::set<std::string> before = listing(d.path());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string line;
    } cases[] = {
        {{"brak.tsf", "o.wav"},
         1,
         "brak.tsf: nie można otworzyć utworu: nie ma takiego pliku ani katalogu"},
        {{"dir.wav", "o.wav"}, 1, "dir.wav: nie można otworzyć utworu: to jest katalog"},
        {{"bad.tsf", "o.wav"},
         1,
         "bad.tsf: nie można odtworzyć pliku: wiersz 1, kolumna 3: rok (\"x\") nie jest liczbą "
         "całkowitą"},
        {{"nosound.tsf", "o.wav"},
         1,
         "brak.wav: nie można otworzyć dźwięku: nie ma takiego pliku ani katalogu"},
        {{"after9999.tsf", "o.wav"},
         1,
         "brak.wav: nie można otworzyć dźwięku: nie ma takiego pliku ani katalogu"},
        {{"esc.tsf", "o.wav"},
         1,
         "x^[]0;y^G.wav: nie można otworzyć dźwięku: nie ma takiego pliku ani katalogu"},
        {{"notsound.tsf", "o.wav"},
         1,
         "text.wav: nie można otworzyć dźwięku: to nie jest plik dźwiękowy, który ten program umie "
         "odczytać (libsndfile: Format not recognised.)"},
        {{"dirsound.tsf", "o.wav"}, 1, "dir.wav: nie można otworzyć dźwięku: to jest katalog"},
        {{"fifo.tsf", "o.wav"},
         1,
         "fifo.tsf: nie można otworzyć utworu: to nie jest zwykły plik (to potok, urządzenie lub "
         "gniazdo)"},
        {{"s.tsf", "nie/ma/o.wav"},
         1,
         "nie/ma/o.wav: nie można utworzyć pliku: nie ma takiego pliku ani katalogu"},
        {{"s.tsf", "dir.wav"}, 1, "dir.wav: nie można utworzyć pliku: to jest katalog"},
        {{"s.tsf", "./a.wav"},
         1,
         "./a.wav: to plik utworu lub jednego z jego dźwięków; nie zostanie nadpisany"},
        {{"w.wav", "w.wav"},
         1,
         "w.wav: to plik utworu lub jednego z jego dźwięków; nie zostanie nadpisany"},
        {{"s.tsf", "o.mp3"},
         2,
         "o.mp3: nieznany format pliku wyjściowego; obsługiwane: .wav, .flac, .ogg, .aiff, .opus"},
        {{"s.tsf", "wav"},
         2,
         "wav: nieznany format pliku wyjściowego; obsługiwane: .wav, .flac, .ogg, .aiff, .opus"},
        {{"--rate", "44100", "s.tsf", "o.opus"},
         2,
         "o.opus: format .opus zapisuje tylko częstotliwości 8000, 12000, 16000, 24000 i 48000 Hz"},
        {{}, 2, "podaj plik utworu i plik wyjściowy (zobacz brzdekomat-render --help)"},
        {{"s.tsf"}, 2, "podaj plik utworu i plik wyjściowy (zobacz brzdekomat-render --help)"},
        {{"s.tsf", "o.wav", "p.wav"},
         2,
         "podaj plik utworu i plik wyjściowy (zobacz brzdekomat-render --help)"},
        {{"--rate", "48k", "s.tsf", "o.wav"},
         2,
         "--rate: \"48k\" nie jest częstotliwością od 8000 do 192000 Hz (zobacz brzdekomat-render "
         "--help)"},
        {{"--rate=100", "s.tsf", "o.wav"},
         2,
         "--rate: \"100\" nie jest częstotliwością od 8000 do 192000 Hz (zobacz brzdekomat-render "
         "--help)"},
        {{"--volume", "11", "s.tsf", "o.wav"},
         2,
         "--volume: \"11\" nie jest głośnością od 0 do 10 (zobacz brzdekomat-render --help)"},
        {{"s.tsf", "o.wav", "--volume"},
         2,
         "opcja --volume wymaga wartości (zobacz brzdekomat-render --help)"},
        {{"--glosnosc", "5", "s.tsf", "o.wav"},
         2,
         "nieznana opcja --glosnosc (zobacz brzdekomat-render --help)"},
    };
    // Status 1 marks files that cannot be read or written, or a song over the bound; status 2
    // marks bad usage.
    for (const Case &c : cases) {
        std::string args;
        for (const auto &a : c.args)
            args += a + " ";
        SCOPED_TRACE(args);
        Result r = runTool(d.path(), c.args);
        EXPECT_EQ(r.status, c.status);
        // The message is the tool's name, the line and one newline, so a control character in a
        // name must not split it.
        EXPECT_EQ(r.err, "brzdekomat-render: " + c.line + "\n") << "one line";
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(d.path()), before) << "no file left";
    }
}

// --- The length bound ----------------------------------------------------------------------

TEST_F(RenderTool, ASongLongerThanTheBoundIsRefusedBeforeAnyOutput) {
    sounds(48000);
    // 144000 frames at 48 kHz, so a song with this sound lasts 3 s whatever its pause.
    writeSound(d, "long.wav", {1, std::vector<float>(48000 * 3, 0.25f)}, 48000); // 3 s
    d.write("2s.tsf", songFile(song({{"a.wav", 2000}})));  // the pause ends at 0:00:02
    d.write("2s1.tsf", songFile(song({{"a.wav", 2001}}))); // a millisecond more
    d.write("3s.tsf", songFile(song({{"long.wav", 10}}))); // the sound ends last
    d.write("day.tsf", songFile(song({{"a.wav", 86401000}})));
    // 2147483647 ms rounds up to 2147484 s, which is 596 h 31 min 24 s, the length the messages
    // show.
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
    for (const Case &c : cases) {
        // The output name is always the last argument; the trace shows the song and the first two
        // arguments.
        const std::string out = c.args.back();
        SCOPED_TRACE(c.args[c.args.size() - 2] + " " + c.args[0] + " " + c.args[1]);
        const std::set<std::string> before = listing(d.path());
        Result r = runTool(d.path(), c.args);
        // Rendered songs must fall between 2 and 3 s; their output is removed so the listing
        // matches again.
        if (c.refusal.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            Audio a = readAudio(d.path() / out);
            EXPECT_TRUE(a.ok);
            EXPECT_LE(a.info.frames, 3 * 48000);
            EXPECT_GE(a.info.frames, 2 * 48000);
            fs::remove(d.path() / out);
        } else {
            // A refusal must come before rendering: the hundreds of hours in max.tsf would
            // otherwise keep the test running far too long.
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err,
                      "brzdekomat-render: " + c.refusal + "; granicę zmienia opcja --max-length\n");
        }
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(d.path()), before) << "no output, no temporary file";
    }
}

TEST_F(RenderTool, MaxLengthTakesHoursMinutesAndSeconds) {
    sounds(48000);
    d.write("s.tsf", songFile(song({{"a.wav", 2000}})));
    // Leading zeros are accepted, and 100000 hours is the largest bound allowed.
    for (const char *good : {"2", "0:02", "00:02", "0:00:02", "000002", "100000:00:00"}) {
        SCOPED_TRACE(good);
        Result r = runTool(d.path(), {"--max-length", good, "s.tsf", "o.wav"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    for (const char *bad :
         {"0", "0:00", "-1", "+5", " 5", "5s", "1e3", "1.5", "x", "", ":", "1:", ":30", "1:5:00",
          "1:60", "1:00:60", "1:00:00:00", "100000:00:01", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        Result r = runTool(d.path(), {"--max-length", bad, "s.tsf", "o.wav"});
        EXPECT_EQ(r.status, 2);
        // The input is quoted exactly as given.
        EXPECT_EQ(r.err, "brzdekomat-render: --max-length: \"" + std::string(bad) +
                             "\" nie jest czasem G:MM:SS, M:SS ani liczbą sekund od 1 s do 100000 "
                             "godzin (zobacz brzdekomat-render --help)\n");
    }
}

TEST_F(RenderTool, MessagesAreInTheLocalesCharsetOnAPipe) {
    struct Case {
        const char *locale;
        std::string line;
    } cases[] = {
        {"C.UTF-8", "brzdekomat-render: ź.tsf: nie można otworzyć utworu: nie ma takiego pliku "
                    "ani katalogu\n"},
        {"pl_PL.ISO-8859-2", "brzdekomat-render: ź.tsf: nie mo\xbfna otworzy\xe6 utworu: nie ma "
                             "takiego pliku ani katalogu\n"},
        {"C", "brzdekomat-render: ź.tsf: nie mozna otworzyc utworu: nie ma takiego pliku ani "
              "katalogu\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        // The file name is passed through as given.
        Result r = runTool(d.path(), {"ź.tsf", "o.wav"}, {{"LC_ALL", c.locale}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.line);
    }
    // A sound name read from a song file in code page 852 is shown in the locale's charset.
    d.write("s.tsf", "T 2026 1 \xa5.wav 10 ");
    // No LC_ALL is set here, so the expected line is in UTF-8, the charset of the LANG that Tool
    // sets.
    Result r = runTool(d.path(), {"s.tsf", "o.wav"});
    EXPECT_EQ(r.err, "brzdekomat-render: ą.wav: nie można otworzyć dźwięku: nie ma takiego pliku "
                     "ani katalogu\n");
}

TEST_F(RenderTool, ANameShowsEveryControlCharacterHarmlessly) {
    const std::map<std::string, std::string> reason = {
        {"C.UTF-8", ": nie można otworzyć utworu: nie ma takiego pliku ani katalogu\n"},
        {"C", ": nie mozna otworzyc utworu: nie ma takiego pliku ani katalogu\n"},
        {"pl_PL.ISO-8859-2",
         ": nie mo\xbfna otworzy\xe6 utworu: nie ma takiego pliku ani katalogu\n"}};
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        // Each name is a song file that does not exist, so every case fails opening it with status
        // 1, and only the way the name is shown differs.
        Result r = runTool(d.path(), {c.name, "o.wav"}, {{"LC_ALL", c.locale}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "brzdekomat-render: " + c.shown + reason.at(c.locale));
    }
}

TEST_F(RenderTool, HelpAndVersion) {
    Result h = runTool(d.path(), {"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.err, "");
    // rfind at position 0 checks that the usage line starts the help.
    EXPECT_EQ(h.out.rfind("Użycie: brzdekomat-render [OPCJE] UTWÓR.tsf WYJŚCIE\n", 0), 0u) << h.out;
    EXPECT_NE(h.out.find("--volume 0..10"), std::string::npos);
    EXPECT_NE(h.out.find("--max-length CZAS  najdłuższy utwór do zapisania: G:MM:SS, M:SS lub\n"
                         "                     sekundy (domyślnie 24:00:00)\n"),
              std::string::npos);
    Result v = runTool(d.path(), {"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "brzdekomat-render (Brzdekomat) 0.3\n");
}

// --- Interrupted renders ---------------------------------------------------------------------

namespace {

// A song of an hour: its render runs long enough to be interrupted.
void longSong(const TempDir &d) {
    // 480 frames is 10 ms at 48 kHz; the hour of silence after the note keeps the render running,
    // and it is under the default bound of a day.
    Sound s{1, ramp(480, 1, 1000, 3)};
    writeSound(d, "a.wav", s, 48000);
    d.write("long.tsf", songFile(song({{"a.wav", 3600 * 1000}})));
}

bool temporaryAppears(const fs::path &dir, const std::string &prefix) {
    // Up to 2000 listings with 1 ms sleeps, so a little over 2 seconds; rfind at position 0 tests
    // the prefix.
    for (int i = 0; i < 2000; ++i) {
        for (const auto &name : listing(dir))
            if (name.rfind(prefix, 0) == 0)
                return true;
        usleep(1000);
    }
    return false;
}

} // namespace

TEST(RenderInterrupt, CtrlCLeavesNoFile) {
    TempDir d;
    longSong(d);
    const std::set<std::string> before = listing(d.path());
    Tool t(d.path(), {"long.tsf", "out.flac"});
    // Waiting for the temporary file makes the signal arrive during the render rather than before
    // it has started writing.
    ASSERT_TRUE(temporaryAppears(d.path(), "out.flac.")) << "the render writes beside OUT";
    t.signal(SIGINT);
    Result r = t.finish();
    EXPECT_EQ(r.status, 128 + SIGINT) << "ends by the signal, as a shell expects";
    // The temporary file is removed and no out.flac appears.
    EXPECT_EQ(listing(d.path()), before);
}

TEST(RenderInterrupt, ProgressBarOnATerminalIsClearedOnInterrupt) {
    TempDir d;
    longSong(d);
    const std::set<std::string> before = listing(d.path());
    // true puts stderr on a pseudo-terminal, so the progress bar is drawn.
    Tool t(d.path(), {"long.tsf", "out.flac"}, {}, true);
    // The render of an hour takes longer than the second before the bar.
    ASSERT_TRUE(t.waitForErr("Renderowanie [", 20000));
    t.signal(SIGTERM);
    Result r = t.finish();
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(listing(d.path()), before);
    // After the last bar's percentage only the blanking may follow: spaces and carriage returns,
    // the last of them a carriage return.
    std::string tail = r.err.substr(r.err.rfind('%') + 1);
    EXPECT_EQ(tail.find_first_not_of(" \r"), std::string::npos) << "the bar's line is blanked";
    EXPECT_EQ(tail.back(), '\r');
}
