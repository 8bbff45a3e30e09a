// The render tool run as a process, for its tests: songs and sounds written
// to a directory, the tool started on them, what it wrote read back.
#pragma once

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <set>
#include <sndfile.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "render/render.h"
#include "support/e2e.h"
#include "support/process.h"
#include "support/wav.h"

namespace render_tool {

namespace fs = std::filesystem;
using testing_support::TempDir;

// --- Running the tool ---------------------------------------------------------

struct Result {
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
};

// Starts the tool when constructed and waits for it in finish; waitForErr and signal may be called
// in between. With stderrTty, stderr is read from the pseudo-terminal's master into terminalText_;
// otherwise it comes from the child.
class Tool {
  public:
    // Starts the tool in dir; stderr goes to a pseudo-terminal when asked.
    Tool(const fs::path &dir, const std::vector<std::string> &args,
         const std::map<std::string, std::string> &env = {}, bool stderrTty = false,
         int stdoutFd = -1) {
        testing_support::ChildOptions options;
        options.argv = {RENDER_BIN};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        // A fixed environment keeps the caller's locale and home from changing the messages.
        // Entries in env replace or add to it, as LC_ALL does in the locale test.
        options.env = {
            {"PATH", "/usr/bin:/bin"}, {"HOME", home_.path().string()}, {"LANG", "C.UTF-8"}};
        for (auto &[k, v] : env)
            options.env[k] = v;
        options.dir = dir.string();
        options.stdoutFd = stdoutFd;
        int master = -1, slave = -1;
        if (stderrTty) {
            // The slave becomes the child's stderr, and the master stays here for reading.
            if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
                throw std::runtime_error("openpty");
            options.stderrFd = slave;
        }
        child_ = std::make_unique<testing_support::Child>(options);
        if (stderrTty) {
            // The slave is closed only after the child has been started with it; from then on the
            // test keeps just the master.
            close(slave);
            terminal_ = master;
        }
    }
    ~Tool() {
        if (terminal_ >= 0)
            close(terminal_);
    }
    // Waits in 10 ms polls, so ms counts slices rather than measured time.
    bool waitForErr(const std::string &text, int ms) {
        if (terminal_ < 0)
            return child_->waitForErr(text, ms);
        for (int t = 0; t < ms && terminalText_.find(text) == std::string::npos; t += 10)
            readTerminal(10);
        return terminalText_.find(text) != std::string::npos;
    }
    void signal(int sig) { child_->signal(sig); }
    Result finish() {
        Result r;
        // Waits for the exit first, then drains the terminal until 100 ms pass with nothing to
        // read.
        r.status = child_->finish();
        while (terminal_ >= 0 && readTerminal(100)) {
        }
        r.out = child_->out();
        // With a terminal, err is whatever reached the pseudo-terminal, carriage returns included.
        r.err = terminal_ >= 0 ? terminalText_ : child_->err();
        return r;
    }

  private:
    // What the tool wrote to its terminal; false once nothing more comes.
    bool readTerminal(int ms) {
        pollfd p{terminal_, POLLIN, 0};
        // A timeout or a poll error ends reading, and so does a read that returns nothing or
        // fails.
        if (poll(&p, 1, ms) <= 0)
            return false;
        char buf[4096];
        ssize_t n = read(terminal_, buf, sizeof buf);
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

inline Result runTool(const fs::path &dir, const std::vector<std::string> &args,
                      const std::map<std::string, std::string> &env = {}) {
    // No terminal is used, so stderr and stdout both come from the child.
    return Tool(dir, args, env).finish();
}

// --- Files ----------------------------------------------------------------------

struct Audio {
    SF_INFO info{};
    std::vector<float> samples; // stereo interleaved
    bool ok = false;
    // Reads the data as stereo whatever the file's channel count. An index past the samples gives
    // 0, so past its end a shorter file compares as silence.
    float at(std::int64_t frame, int channel) const {
        std::size_t i = static_cast<std::size_t>(frame) * 2 + channel;
        return i < samples.size() ? samples[i] : 0.0f;
    }
};

inline Audio readAudio(const fs::path &path) {
    Audio a;
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &a.info);
    if (!f)
        return a;
    // The length comes from the header, and ok is set only when every frame it announces was read.
    a.samples.resize(static_cast<std::size_t>(a.info.frames) * a.info.channels);
    a.ok = sf_readf_float(f, a.samples.data(), a.info.frames) == a.info.frames;
    sf_close(f);
    return a;
}

// Every frame a reader gets, read to the end: a stream's FLAC leaves its
// length unknown.
inline Audio readStream(const fs::path &path) {
    Audio a;
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &a.info);
    if (!f)
        return a;
    // Room for 4096 frames of up to two channels.
    float block[2 * 4096];
    for (sf_count_t n; (n = sf_readf_float(f, block, 4096)) > 0;)
        a.samples.insert(a.samples.end(), block, block + n * a.info.channels);
    // The length is what was actually read, not what the header says.
    a.info.frames = static_cast<sf_count_t>(a.samples.size()) / a.info.channels;
    a.ok = sf_error(f) == SF_ERR_NO_ERROR;
    sf_close(f);
    return a;
}

// Sounds that 16-bit PCM holds exactly and that differ from frame to frame,
// so a sample out of place shows.
inline std::vector<float> ramp(int frames, int channels, int start, int step) {
    std::vector<float> x;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            x.push_back(static_cast<float>(start + f * step + c * 500) / 32768.0f);
    return x;
}

struct Sound {
    int channels;
    std::vector<float> samples;
    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size()) / channels; }
    float at(std::int64_t f, int c) const {
        // A mono sound returns its one channel for either c, so it sounds the same on both output
        // channels.
        return samples[f * channels + (channels == 2 ? c : 0)];
    }
};

inline void writeSound(const TempDir &d, const std::string &name, const Sound &s, int rate) {
    testing_support::Wav w;
    w.rate = rate;
    w.channels = s.channels;
    w.samples = s.samples;
    // A fatal assertion here returns only from this helper, and the calling test goes on.
    ASSERT_TRUE(testing_support::writeWav((d.path() / name).string(), w));
}

inline std::set<std::string> listing(const fs::path &dir) {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// What the song must sound like: one voice per sound, a note restarting its
// sound; each voice at the volume, the voices summed.
inline std::vector<float> expected(const render::Plan &plan, const std::vector<Sound> &sounds,
                                   float volume, std::int64_t frames) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2, 0.0f);
    for (std::size_t n = 0; n < plan.nuty.size(); ++n) {
        const render::Nuta &note = plan.nuty[n];
        std::int64_t until = frames;
        // A voice stops at the next note of the same sound, if there is one, or at the sound's own
        // end. For example, a at 0 with 1440 frames and a again at 480 contributes only frames
        // 0–479.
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

inline Utwor song(const std::vector<std::pair<std::string, int>> &notes) {
    Utwor u;
    u.tytul = "T";
    for (auto &[name, pause] : notes) {
        u.dzwieki.push_back(name);
        u.pauzy.push_back(pause);
    }
    return u;
}

inline std::string songFile(const Utwor &u) {
    // The song layout: title, a year, the note count, then a name and a pause for each note, each
    // followed by a space.
    std::string s = "T 2026 " + std::to_string(u.dzwieki.size()) + " ";
    for (std::size_t i = 0; i < u.dzwieki.size(); ++i)
        s += u.dzwieki[i] + " " + std::to_string(u.pauzy[i]) + " ";
    return s;
}

// --- Rendering, to the sample -------------------------------------------------------------

class RenderTool : public ::testing::Test {
  protected:
    // a: a mono ramp of 30 ms, b: a stereo ramp of 5 ms, c: mono, 2 ms.
    void sounds(int rate) {
        rate_ = rate;
        // At 48 kHz a is 1440 frames, b is 240 and c is 96; at 44.1 kHz they are 1323, 220 and 88.
        // The first letter of a name picks its entry.
        all_ = {{1, ramp(rate * 30 / 1000, 1, 3000, 3)},
                {2, ramp(rate * 5 / 1000, 2, -4000, -5)},
                {1, ramp(rate * 2 / 1000, 1, 2000, 11)}};
        writeSound(d, "a.wav", all_[0], rate);
        writeSound(d, "b.wav", all_[1], rate);
        writeSound(d, "c.wav", all_[2], rate);
    }
    // Renders u and compares every frame with what it must hold.
    void check(const Utwor &u, std::vector<std::string> args, float volume) {
        d.write("s.tsf", songFile(u));
        args.push_back("s.tsf");
        args.push_back("out.wav");
        Result r = runTool(d.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        render::Plan plan = render::Zaplanuj(u, rate_);
        std::vector<Sound> bySound;
        // Maps the plan's sound indices to all_ by first letter, a to 0, so only names starting
        // with a, b or c fit.
        for (const std::string &name : plan.dzwieki)
            bySound.push_back(all_[name[0] - 'a']);
        // The file must run to whichever comes later: the end of the pauses or the end of the last
        // note to finish.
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

} // namespace render_tool
