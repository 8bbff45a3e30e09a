// The real program played from a MIDI keyboard through a private PipeWire:
// the keyboard is pw-midiplay of a Standard MIDI File the test writes (a
// source that waits until something links to it), the program runs on a
// pseudo-terminal with its own PipeWire stream, and the sink's monitor is
// recorded. The instrument is a bank of steady test tones, one per note, so
// that pitch and loudness are plain to measure.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sched.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio/out/live/pipewire_output.h"
#include "formats/midifile.h"
#include "support/e2e.h"
#include "support/pipewire.h"
#include "support/process.h"
#include "support/pulse.h"
#include "support/runqueue_witness.h"
#include "support/wav.h"

namespace midi_play {

using testing_support::Child;
using testing_support::ChildOptions;
using testing_support::kPulseRate;
using testing_support::MonitorRecorder;
using testing_support::PipewireServer;
using testing_support::Session;
using testing_support::TempDir;

inline const char kMenu[] = "    0. Wyjść\n";
inline const char kBanner[] = "Mirvo Information\n";
inline const char kScreenEnd[] = "Opis poziomu: opis\n";
inline const char kLine[] = "Klawiatura MIDI: ";
inline const char kPlayerLine[] = "Klawiatura MIDI: pw-midiplay:out_0\n";

// The bank: a steady tone per note, all of one instrument whose damper takes
// kDamperMs; the key map plays only the first on a, so that the others come
// from the bank alone.
inline const std::vector<int> kNotes = {60, 62, 64, 67, 72};
constexpr int kDamperMs = 80;
constexpr double kToneMs = 3000;
constexpr float kAmplitude = 0.4f;

inline double hz(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}
inline std::string file(int note) {
    return "n" + std::to_string(note) + ".wav";
}

// The player and the program's MIDI node run in the sink's graph (pw-dump
// shows them driven by it), at the quantum the program's stream asks for.
constexpr double kQuantumMs = 1000.0 * audiere::kPipewireQuantum / audiere::kPipewireRate;
// How far two notes may land from the distance their messages give: the
// player hands each message over in the cycle its time falls in (one
// quantum), the program wakes for it (kWakeMs; beyond that, as long as its
// thread waited for a CPU: MidiPlay::late), and its sound lands behind what
// the stream and the sink hold, as a key's does (server_e2e_test: three
// quanta and 2 ms of whole-millisecond clocks).
constexpr double kSlackMs = 4 * kQuantumMs + 2 + testing_support::kWakeMs;
// How far two times the program stamps on MIDI messages may be from the
// file's distance: the cycle each falls in, and whole milliseconds.
constexpr double kStampMs = kQuantumMs + 2;

// The player's clock starts at its first cycle, once linked; the program's
// node joins that cycle a little later (the MIDI probe's was seen 60 ms late
// with both cores busy), so the first message comes a second in.
constexpr double kLeadInMs = 1000;

inline NutaMidi nuta(double at, double length, int note, int velocity) {
    NutaMidi n;
    n.poczatekMs = kLeadInMs + at;
    n.dlugoscMs = length;
    n.wysokosc = note;
    n.sila = velocity;
    return n;
}
inline PedalMidi pedal(double at, bool down) {
    return {kLeadInMs + at, 0, down ? 127 : 0};
}

inline bool waitForOut(Child &c, const std::string &text, int ms, std::size_t from = 0) {
    for (const double end = testing_support::steadyMs() + ms;
         c.out().find(text, from) == std::string::npos && testing_support::steadyMs() < end;)
        c.pump(10);
    return c.out().find(text, from) != std::string::npos;
}

// A message as the MIDI probe, a witness beside the program, printed it:
// "note-on 0 60 100 @123456"; the time it was stamped with, when it reached
// the witness's node, in the same cycle as the program's.
struct Heard {
    std::string what; // note-on, note-off, pedal
    int note = 0;     // the note, or for the pedal 1 (down) or 0
    int velocity = 0;
    double atMs = 0;
};
inline std::vector<Heard> heard(const std::string &out) {
    std::vector<Heard> all;
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);) {
        std::istringstream f(l);
        Heard h;
        std::string channel, down, at;
        f >> h.what;
        if (h.what == "pedal")
            f >> channel >> down >> h.velocity >> at, h.note = down == "down";
        else if (h.what == "note-on" || h.what == "note-off")
            f >> channel >> h.note >> h.velocity >> at;
        else
            continue;
        h.atMs = at.size() > 1 ? std::stod(at.substr(1)) : -1;
        all.push_back(h);
    }
    return all;
}
inline std::vector<Heard> only(const std::vector<Heard> &all, const std::string &what) {
    std::vector<Heard> some;
    for (const Heard &h : all)
        if (h.what == what)
            some.push_back(h);
    return some;
}

// The notes the witness heard, in the order they were struck: each note on
// with the first note off of its note after it (-1: none).
struct HeardNote {
    int note = 0, velocity = 0;
    double onMs = 0, offMs = -1;
};
inline std::vector<HeardNote> notesHeard(const std::vector<Heard> &all) {
    std::vector<HeardNote> notes;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].what != "note-on")
            continue;
        HeardNote n{all[i].note, all[i].velocity, all[i].atMs};
        for (std::size_t j = i + 1; j < all.size() && n.offMs < 0; ++j)
            if (all[j].what == "note-off" && all[j].note == n.note)
                n.offMs = all[j].atMs;
        notes.push_back(n);
    }
    return notes;
}

// The level of a steady tone of hz between two times: the median level of
// blocks of whole periods (about 20 ms each), so that neither a block's
// edges nor a dropout of the recording in a few blocks moves it.
inline double steadyLevel(const std::vector<float> &x, double fromMs, double toMs, double hz) {
    const double period = kPulseRate / hz;
    const auto block = static_cast<std::size_t>(std::lround(std::ceil(0.02 * hz) * period));
    std::vector<double> levels;
    for (auto at = static_cast<std::size_t>(std::max(0.0, fromMs) * kPulseRate / 1000);
         at + block <= std::min(x.size(), static_cast<std::size_t>(toMs * kPulseRate / 1000));
         at += block) {
        double sum = 0;
        for (std::size_t i = at; i < at + block; ++i)
            sum += static_cast<double>(x[i]) * x[i];
        levels.push_back(std::sqrt(sum / static_cast<double>(block)));
    }
    if (levels.empty())
        return 0;
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    return levels[levels.size() / 2];
}

inline double db(double level, double reference) {
    return 20 * std::log10(std::max(level, 1e-12) / reference);
}

// The text of the last whole screen of a mode drawn by now, from its banner
// to its last line; empty while there is none.
inline std::string lastScreen(const std::string &out) {
    const std::size_t end = out.rfind(kScreenEnd);
    if (end == std::string::npos)
        return {};
    const std::size_t begin = out.rfind(kBanner, end);
    return begin == std::string::npos ? std::string() : out.substr(begin, end - begin);
}

// How many threads of a process run at real-time priority.
inline int realtimeThreads(pid_t pid) {
    int n = 0;
    for (const auto &task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        const int policy = sched_getscheduler(std::stoi(task.path().filename().string()));
        n += policy >= 0 && ((policy & ~SCHED_RESET_ON_FORK) == SCHED_FIFO ||
                             (policy & ~SCHED_RESET_ON_FORK) == SCHED_RR);
    }
    return n;
}

class MidiPlay : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<PipewireServer>(dir.path());
        // Fails, not skips, on a machine without the server: CI installs it.
        ASSERT_TRUE(server->ok()) << server->error();
        std::string why;
        recorder = testing_support::recordMonitor(server->address(), 200, why);
        ASSERT_TRUE(recorder) << why;
        std::string bank = "instrument Ton 0 " + std::to_string(kDamperMs) + "\n";
        for (int n : kNotes) {
            testing_support::Wav w;
            w.rate = kPulseRate;
            w.samples = testing_support::tone(hz(n), kToneMs, kPulseRate, kAmplitude);
            ASSERT_TRUE(testing_support::writeWav((dir.path() / file(n)).string(), w));
            bank += "dzwiek " + file(n) + " " + std::to_string(n) + " Ton -\n";
        }
        dir.write("Bank.tdf", bank);
        dir.write("Keys.tdf", "1 " + file(kNotes[0]) + " a 0");
        dir.write("Levels.tdf", "1 P opis");
        dir.write("Confing.tdf", "10 0 7 0 0 0 0 ");
    }
    void TearDown() override {
        recorder.reset();
        server.reset();
    }

    std::map<std::string, std::string> env(const char *midi = nullptr) const {
        std::map<std::string, std::string> e = server->clientEnv(dir.path());
        if (midi)
            e["BRZDEKOMAT_MIDI"] = midi;
        return e;
    }
    ChildOptions options(std::vector<std::string> argv) const {
        ChildOptions o;
        o.argv = std::move(argv);
        o.env = env();
        o.env["PATH"] = "/usr/bin:/bin";
        return o;
    }
    // A keyboard: pw-midiplay of the notes and the pedal's changes.
    std::unique_ptr<Child> player(const std::string &name, const std::vector<NutaMidi> &notes,
                                  const std::vector<PedalMidi> &pedal = {}) const {
        dir.write(name + ".mid", BajtyMidi(name, notes, pedal));
        return std::make_unique<Child>(options(
            {"/usr/bin/pw-midiplay", "--target", "0", (dir.path() / (name + ".mid")).string()}));
    }
    // Whether the graph shows a player's port, or any link of one.
    bool inGraph(const char *what) const {
        return testing_support::runChild(options({"/usr/bin/pw-link", what}))
                   .out.find("pw-midiplay:out_0") != std::string::npos;
    }
    // Enters piano mode; where its first screen ends, npos if it never came.
    static std::size_t enterPiano(Session &s) {
        if (s.waitFor(kMenu) == std::string::npos)
            return std::string::npos;
        s.type("1\n");
        const std::size_t at = s.waitFor(kScreenEnd);
        return at == std::string::npos ? at : at + sizeof kScreenEnd - 1;
    }
    // Waits until the last screen is want; whether it came within ms.
    static bool screenBecomes(Session &s, const std::string &want, int ms = 2000) {
        for (double until = testing_support::steadyMs() + ms;
             lastScreen(s.out()) != want && testing_support::steadyMs() < until;)
            s.waitFor(std::string(1, '\0'), 0, 20); // only reads what comes
        return lastScreen(s.out()) == want;
    }
    // Waits until the screen names no keyboard; whether it came within ms,
    // and nothing but the line changed from the last screen that named one.
    static bool lineGoes(Session &s, int ms = 2000) {
        for (double until = testing_support::steadyMs() + ms;
             lastScreen(s.out()).find(kLine) != std::string::npos &&
             testing_support::steadyMs() < until;)
            s.waitFor(std::string(1, '\0'), 0, 20); // only reads what comes
        const std::size_t at = s.out().rfind(kLine);
        const std::size_t end = s.out().find(kScreenEnd, at);
        if (at == std::string::npos || end == std::string::npos)
            return false;
        std::string named = lastScreen(s.out().substr(0, end + sizeof kScreenEnd - 1));
        const std::size_t line = named.find(kLine);
        named.erase(line, named.find('\n', line) + 1 - line);
        return lastScreen(s.out()) == named;
    }
    // Plugs a keyboard in and plays it to its end: linked within a second,
    // named on the screen, and gone with the player, its line too.
    // Returns what a witness linked to the same keyboard heard, with times.
    std::vector<Heard> play(Session &s, const std::string &name, const std::vector<NutaMidi> &notes,
                            const std::vector<PedalMidi> &pedal = {}) {
        const std::string before = lastScreen(s.out());
        EXPECT_EQ(before.find(kLine), std::string::npos) << before;
        Child witness(options({MIDI_PROBE_BIN, "--times"}));
        EXPECT_TRUE(waitForOut(witness, "backend pipewire\n", 5000)) << witness.err();
        const std::size_t from = s.out().size();
        const double plugged = testing_support::steadyMs();
        std::unique_ptr<Child> keyboard = player(name, notes, pedal);
        EXPECT_NE(s.waitFor(kPlayerLine, from, 5000), std::string::npos) << s.out().substr(from);
        // From the player's start, its own start-up included.
        EXPECT_LT(testing_support::steadyMs() - plugged, 1000) << "linked within a second";
        EXPECT_EQ(keyboard->finish(20000), 0) << keyboard->err();
        EXPECT_TRUE(lineGoes(s)) << lastScreen(s.out());
        const char linked[] = "sources pw-midiplay:out_0\n";
        EXPECT_TRUE(waitForOut(witness, linked, 5000)) << witness.out();
        EXPECT_TRUE(waitForOut(witness, "sources\n", 5000, witness.out().find(linked)))
            << witness.out();
        return heard(witness.out());
    }
    // Leaves the mode (piano mode or the creator's recording) by Esc and the
    // program from its menu; the program said nothing on standard error.
    static void leave(Session &s) {
        const std::size_t from = s.out().size();
        s.type("\x1b");
        ASSERT_NE(s.waitFor(kMenu, from), std::string::npos) << s.out().substr(from);
        s.type("0\n");
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(s.err(), "");
    }

    // From now on, how long the program's own thread waits for a CPU.
    void watch(const Session &s) {
        waits = std::make_unique<testing_support::RunQueueWitness>(s.pid());
    }
    // How long the program's thread waited for a CPU after a message came,
    // until it could act on it: its sound lands up to that much later.
    double late(double stampMs) const {
        double waited = 0;
        for (int i = 0; i < 8; ++i) {
            const double more = waits->waitedMs(stampMs, stampMs + kSlackMs + waited);
            if (more <= waited)
                break;
            waited = more;
        }
        if (waited > testing_support::kWakeMs)
            std::printf("The program's thread waited %.1f ms for a CPU after the message of "
                        "%.0f ms; its sound may land that much later.\n",
                        waited, stampMs);
        return waited;
    }

    TempDir dir;
    std::unique_ptr<PipewireServer> server;
    std::unique_ptr<MonitorRecorder> recorder;
    std::unique_ptr<testing_support::RunQueueWitness> waits;
};

} // namespace midi_play
