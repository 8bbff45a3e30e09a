// The real program through a real sound server, as desktop users have one:
// a private PulseAudio daemon (OpenAL Soft's pulse output) or a private
// PipeWire (the program's own PipeWire stream), each with a null sink whose
// monitor is recorded. Times are taken relative to the first onset heard.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <sndfile.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio/out/live/pipewire_output.h"
#include "support/e2e.h"
#include "support/pipewire.h"
#include "support/process.h"
#include "support/pulse.h"
#include "support/screens.h"
#include "support/stall_witness.h"
#include "support/wav.h"

using testing_support::Child;
using testing_support::kConfingLoud;
using testing_support::kMainMenuEnd;
using testing_support::kOneLevel;
using testing_support::kOneLevelShown;
using testing_support::kPulseRate;
using testing_support::MonitorRecorder;
using testing_support::PipewireServer;
using testing_support::PulseServer;
using testing_support::Session;
using testing_support::StallWitness;
using testing_support::TempDir;

namespace {

// A sound is mixed into the first period after its call, and that period
// lands behind whatever the output holds at that moment: so a call is heard
// up to (held + 1) periods after it, plus 2 ms of whole-millisecond clocks.
// The call itself comes when the player wakes, up to kWakeMs late: the
// song's timing is measured through that, not only the mixing.
constexpr double slackMs(double periodMs, int held) {
    return (held + 1) * periodMs + 2 + testing_support::kWakeMs;
}

// Keeps a core busy until stopped, or until the test ends however it ends.
class BusyCore {
  public:
    BusyCore()
        : thread_([this] {
              while (!done_.load(std::memory_order_relaxed)) {
              }
          }) {}
    ~BusyCore() { stop(); }
    void stop() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }

  private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// A server, the program's way to it, and how far its timing may be off.
class Server {
  public:
    virtual ~Server() = default;
    virtual bool ok() const = 0;
    virtual std::string error() const = 0;
    virtual std::string recorderAddress() const = 0;
    virtual std::map<std::string, std::string> env(const std::filesystem::path &dir) const = 0;
    virtual void kill() = 0;
    virtual double slackMs() const = 0;
};

// A server of either kind, and the slack its output needs.
template <class S> class ServerOf : public Server {
  public:
    ServerOf(const std::filesystem::path &dir, double slack) : s_(dir), slack_(slack) {}
    bool ok() const override { return s_.ok(); }
    std::string error() const override { return s_.error(); }
    std::string recorderAddress() const override { return s_.ok() ? s_.address() : ""; }
    std::map<std::string, std::string> env(const std::filesystem::path &dir) const override {
        return s_.clientEnv(dir);
    }
    void kill() override { s_.kill(); }
    double slackMs() const override { return slack_; }

  private:
    S s_;
    double slack_;
};

enum class Kind { Pulse, Pipewire };

class ServerE2E : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        // OpenAL Soft's pulse output: periods of 256 frames at its 44.1 kHz,
        // three of them buffered at the server. The program's PipeWire
        // stream: one quantum in the stream's buffer and one in the sink's.
        if (GetParam() == Kind::Pulse)
            server = std::make_unique<ServerOf<PulseServer>>(dir.path(),
                                                             slackMs(256 * 1000.0 / 44100, 3));
        else
            server = std::make_unique<ServerOf<PipewireServer>>(
                dir.path(),
                slackMs(audiere::kPipewireQuantum * 1000.0 / audiere::kPipewireRate, 2));
        // Fails, not skips, on a machine without the server: CI installs it.
        ASSERT_TRUE(server->ok()) << server->error();
        recorder = std::make_unique<MonitorRecorder>(server->recorderAddress(), 200);
        ASSERT_TRUE(recorder->ok()) << "parec did not start (package pulseaudio-utils)";
        ASSERT_TRUE(recorder->waitForData()) << "the monitor sends nothing";
    }
    void TearDown() override {
        recorder.reset();
        server.reset();
    }
    void sound(const std::string &name, const std::vector<float> &samples) {
        testing_support::Wav w;
        w.rate = kPulseRate;
        w.samples = samples;
        ASSERT_TRUE(testing_support::writeWav((dir.path() / name).string(), w));
    }
    std::map<std::string, std::string> env() { return server->env(dir.path()); }
    // A key map of one sound on a: a 440 Hz tone of ms.
    void longTone(double ms) {
        sound("long.wav", testing_support::tone(440, ms, kPulseRate, 0.4f));
        dir.write("Keys.tdf", "1 long.wav a 0");
        dir.write("Levels.tdf", kOneLevel);
        dir.write("Confing.tdf", kConfingLoud);
    }
    // Enters piano mode and presses a; where its screen began, npos if it
    // never came.
    static std::size_t pressInPiano(Session &s) {
        if (s.waitFor(kMainMenuEnd) == std::string::npos)
            return std::string::npos;
        s.type("1\n");
        std::size_t screen = s.waitFor(kOneLevelShown);
        if (screen != std::string::npos)
            s.type("a");
        return screen;
    }

    // From the menu, plays song.tsf, titled title; where "Koniec!" came
    // after from, npos if it did not within timeoutMs.
    static std::size_t playSong(Session &s, const std::string &title, std::size_t from,
                                int timeoutMs) {
        s.type("3\n");
        if (s.waitFor(testing_support::kSongPrompt, from) == std::string::npos)
            return std::string::npos;
        s.type("song\n");
        if (s.waitFor("aby zagrać utwór pt. " + title + "!\n", from) == std::string::npos)
            return std::string::npos;
        s.type("k");
        return s.waitFor(testing_support::kSongEnd, from, timeoutMs);
    }

    TempDir dir;
    std::unique_ptr<Server> server;
    std::unique_ptr<MonitorRecorder> recorder;
};

std::vector<float> chirpSound(double lo, double hi, double ms) {
    return testing_support::chirp(lo, hi, ms, kPulseRate, 0.4f);
}

TEST_P(ServerE2E, AKeyIsHeardAndASongKeepsItsTiming) {
    const std::vector<float> a = chirpSound(300, 1200, 60), b = chirpSound(1500, 3000, 60);
    sound("a.wav", a);
    sound("b.wav", b);
    dir.write("Keys.tdf", testing_support::kTwoKeys);
    dir.write("Levels.tdf", kOneLevel);
    dir.write("Confing.tdf", kConfingLoud);
    const std::vector<int> pauses = {200, 150, 320, 90, 260, 180, 400};
    std::string song = "Test 2026 " + std::to_string(pauses.size()) + " ";
    for (std::size_t i = 0; i < pauses.size(); ++i)
        song += std::string(i % 3 == 1 ? "b.wav " : "a.wav ") + std::to_string(pauses[i]) + " ";
    dir.write("song.tsf", song);

    Session s(dir.path(), env());
    ASSERT_NE(s.waitFor(kMainMenuEnd), std::string::npos) << s.out();
    s.type("1\n");
    ASSERT_NE(s.waitFor(kOneLevelShown), std::string::npos) << s.out();
    // Keys come the moment the screen shows, and the song's key the moment
    // it is asked for: the server's stream, started a few ms before, must
    // already be taking samples then, or the first sound is heard late.
    std::vector<double> sent = s.typeAt({{0, "a"}, {300, "s"}, {600, "\x1b"}});
    std::size_t menu = s.waitFor(kMainMenuEnd, s.out().find(kOneLevelShown));
    ASSERT_NE(menu, std::string::npos);
    ASSERT_NE(playSong(s, "Test", menu, 10000), std::string::npos) << s.out();
    s.type("k");
    ASSERT_NE(s.waitFor(kMainMenuEnd, s.out().find(testing_support::kSongEnd)), std::string::npos);
    s.type("0\n");
    ASSERT_EQ(s.finish(), 0);

    std::vector<float> out = recorder->stop();
    std::vector<double> starts;
    for (double t : testing_support::occurrences(out, a, kPulseRate, 0.8))
        starts.push_back(t);
    std::vector<double> bs = testing_support::occurrences(out, b, kPulseRate, 0.8);
    starts.insert(starts.end(), bs.begin(), bs.end());
    std::sort(starts.begin(), starts.end());
    // Piano: a, then s; then the song's notes.
    ASSERT_EQ(starts.size(), 2 + pauses.size())
        << "every key and note heard once; recognised at " << ::testing::PrintToString(starts)
        << "; onsets at " << ::testing::PrintToString(testing_support::onsets(out, kPulseRate))
        << " of " << 1000.0 * out.size() / kPulseRate << " ms, " << recorder->missingMs()
        << " ms fewer than it ran";
    EXPECT_NEAR(starts[1] - starts[0], sent[1] - sent[0], server->slackMs()) << "s after a";
    double at = 0;
    for (std::size_t i = 1; i < pauses.size(); ++i) {
        at += pauses[i - 1];
        EXPECT_NEAR(starts[2 + i] - starts[2], at, server->slackMs()) << "note " << i;
    }
}

TEST_P(ServerE2E, TheServerGoingAwayMidPlayNeitherHangsNorCrashes) {
    longTone(3000);
    Session s(dir.path(), env());
    std::size_t screen = pressInPiano(s);
    ASSERT_NE(screen, std::string::npos) << s.out();
    // The screen is drawn again after each key.
    std::size_t played = s.waitFor(kOneLevelShown, screen + 1);
    ASSERT_NE(played, std::string::npos) << s.out();
    // Heard, then the server dies while the sound plays.
    double until = testing_support::steadyMs() + 3000;
    const std::size_t before = recorder->size();
    while (recorder->size() < before + kPulseRate && testing_support::steadyMs() < until)
        usleep(20000);
    std::vector<float> heard = recorder->stop();
    ASSERT_GT(testing_support::rms(heard, kPulseRate, 0, 1000.0 * heard.size() / kPulseRate), 0.05)
        << "the key sounded before the server went";
    server->kill();
    // The program goes on silently: keys still work and Esc leaves.
    s.type("a");
    ASSERT_NE(s.waitFor(kOneLevelShown, played + 1), std::string::npos) << s.out();
    s.type("\x1b");
    ASSERT_NE(s.waitFor(kMainMenuEnd, s.out().find(kOneLevelShown)), std::string::npos) << s.out();
    s.type("0\n");
    EXPECT_EQ(s.finish(), 0) << s.err();
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerE2E, ::testing::Values(Kind::Pulse, Kind::Pipewire),
                         [](const auto &info) {
                             return info.param == Kind::Pulse ? "Pulse" : "Pipewire";
                         });

// The program's own PipeWire stream, beyond what both servers share.
class PipewireE2E : public ServerE2E {
  protected:
    // Whether the program has a node in the server's graph now.
    // The program's sound stream (not its MIDI input, which is there from
    // start-up to the end) among the server's nodes.
    bool programOnServer() {
        testing_support::Ran ls =
            testing_support::runChild({{"/usr/bin/pw-cli", "ls", "Node"}, env(), "", -1, -1});
        for (std::size_t at = 0; (at = ls.out.find("\tid ", at)) != std::string::npos; ++at) {
            const std::string node = ls.out.substr(at, ls.out.find("\tid ", at + 1) - at);
            if (node.find("application.name = \"Brzdekomat\"") != std::string::npos &&
                node.find("media.class = \"Stream/Output/Audio\"") != std::string::npos)
                return true;
        }
        return false;
    }
    // The quantum the probe last reported once it is want, or after ms the
    // last it reported (0: none).
    static unsigned long quantumOnceItIs(Child &probe, unsigned long want, int ms) {
        unsigned long last = 0;
        for (double until = testing_support::steadyMs() + ms;;) {
            probe.pump(20);
            const std::string &out = probe.out();
            std::size_t end = out.rfind('\n');
            if (end != std::string::npos) {
                std::size_t begin = out.rfind('\n', end - 1);
                last = std::stoul(out.substr(begin == std::string::npos ? 0 : begin + 1));
            }
            if ((want == 0 ? last != 0 : last == want) || testing_support::steadyMs() > until)
                return last;
        }
    }
};

// The stream asks for its small quantum only while a mode plays: after it,
// the server runs at what it ran at before, as other programs set it.
TEST_P(PipewireE2E, TheQuantumIsTheStreamsOnlyWhileAModePlays) {
    longTone(200);
    Child probe({{QUANTUM_PROBE_BIN}, env(), "", -1, -1});
    const unsigned long usual = quantumOnceItIs(probe, 0, 5000);
    ASSERT_NE(usual, 0u) << "the probe ran on the server: " << probe.err();
    ASSERT_NE(usual, audiere::kPipewireQuantum) << "the server's own quantum tells nothing";
    Session s(dir.path(), env());
    ASSERT_NE(s.waitFor(kMainMenuEnd), std::string::npos) << s.out();
    EXPECT_FALSE(programOnServer()) << "a stream at the menu";
    std::size_t screen = pressInPiano(s);
    ASSERT_NE(screen, std::string::npos) << s.out();
    EXPECT_TRUE(programOnServer()) << "a stream in piano mode";
    EXPECT_EQ(quantumOnceItIs(probe, audiere::kPipewireQuantum, 3000), audiere::kPipewireQuantum)
        << "in piano mode; the probe saw " << probe.out();
    s.type("\x1b");
    ASSERT_NE(s.waitFor(kMainMenuEnd, screen + 1), std::string::npos) << s.out();
    EXPECT_EQ(quantumOnceItIs(probe, usual, 3000), usual)
        << "back at the menu; the probe saw " << probe.out();
    EXPECT_FALSE(programOnServer()) << "a stream back at the menu";
    s.type("0\n");
    EXPECT_EQ(s.finish(), 0);
}

// The stream's own thread mixes every quantum: a long song, its notes
// overlapping, with a core kept busy by another thread, is heard without a
// gap. (OpenAL Soft's pulse output is not held to this: its own buffering is
// what the PipeWire stream avoids.)
TEST_P(PipewireE2E, ALongSongWithACoreBusyHasNoGap) {
    // Notes of 1.5 s every second, two pitches in turn, so that overlapping
    // notes never cancel: the sound never stops from the first note's start
    // to the song's end.
    constexpr int kNotes = 30, kPauseMs = 1000;
    constexpr double kNoteMs = 1500;
    sound("lo.wav", testing_support::tone(440, kNoteMs, kPulseRate, 0.4f));
    sound("hi.wav", testing_support::tone(660, kNoteMs, kPulseRate, 0.4f));
    dir.write("Keys.tdf", "2 lo.wav a 0 hi.wav s 0");
    dir.write("Levels.tdf", kOneLevel);
    dir.write("Confing.tdf", kConfingLoud);
    std::string song = "Dlugi 2026 " + std::to_string(kNotes) + " ";
    for (int i = 0; i < kNotes; ++i)
        song += std::string(i % 2 ? "hi.wav " : "lo.wav ") + std::to_string(kPauseMs) + " ";
    dir.write("song.tsf", song);

    // A stall of half a quantum can make the stream miss its cycle.
    StallWitness witness(1000.0 * audiere::kPipewireQuantum / audiere::kPipewireRate / 2);
    BusyCore busy;
    Session s(dir.path(), env());
    ASSERT_NE(s.waitFor(kMainMenuEnd), std::string::npos) << s.out();
    std::size_t end = playSong(s, "Dlugi", 0, kNotes * kPauseMs + 10000);
    busy.stop();
    ASSERT_NE(end, std::string::npos) << s.out();
    s.type("k");
    ASSERT_NE(s.waitFor(kMainMenuEnd, end), std::string::npos);
    s.type("0\n");
    ASSERT_EQ(s.finish(), 0);

    std::vector<float> out = recorder->stop();
    std::vector<double> heard = testing_support::onsets(out, kPulseRate);
    ASSERT_FALSE(heard.empty()) << "the song was heard";
    // Windows of one period of the lower pitch, so that each holds the same
    // level; a quantum the stream missed is a window of silence. Up to half
    // way through the last note: the song's end stops it on the song's own
    // clock, which the first onset heard gives only to a few periods.
    const double periodMs = 1000.0 / 440, untilMs = heard[0] + (kNotes - 0.5) * kPauseMs;
    // A window's time on the steady clock is known only to the graph's
    // largest quantum (the sink hands its monitor a whole quantum at once:
    // 2048 frames, 43 ms, before the program's stream asks for less) and
    // the monitor's delay of a few ms: a stall within 100 ms either side
    // may be the window's cause.
    constexpr double kNearMs = 100;
    int gaps = 0, machines = 0;
    double firstGap = -1;
    for (double t = heard[0]; t + periodMs < untilMs; t += periodMs / 2) {
        if (testing_support::rms(out, kPulseRate, t, t + periodMs) >= 0.05)
            continue;
        double at = recorder->sinkClockMs(static_cast<std::size_t>(t * kPulseRate / 1000));
        if (witness.realtime() && witness.stalledNear(at, kNearMs)) {
            ++machines;
            continue;
        }
        if (gaps++ == 0)
            firstGap = t - heard[0];
    }
    // Past half the song within reach of a stall, the test would show little.
    const double songFrom =
        recorder->sinkClockMs(static_cast<std::size_t>(heard[0] * kPulseRate / 1000));
    const double songSpan = untilMs - heard[0];
    EXPECT_LT(witness.coveredMs(songFrom, songFrom + songSpan, kNearMs), songSpan / 2)
        << "the machine stalled " << witness.stalls().size()
        << " times: too often for the song to tell anything";
    EXPECT_EQ(gaps, 0) << "windows of silence; first gap " << firstGap
                       << " ms into the song; the recording lost " << recorder->missingMs()
                       << " ms; the machine stalled " << witness.stalls().size() << " times";
    // Not the program's: shown, so that a machine that stalls often is seen.
    if (machines > 0)
        std::printf("%d windows of silence while the machine stalled (%zu stalls)\n", machines,
                    witness.stalls().size());
}

INSTANTIATE_TEST_SUITE_P(Servers, PipewireE2E, ::testing::Values(Kind::Pipewire),
                         [](const auto &) { return "Pipewire"; });

} // namespace
