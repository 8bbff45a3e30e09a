// MIDI input through a private PipeWire, as a desktop's keyboards reach it:
// a source made by the test (pw-midiplay of a small Standard MIDI File,
// which waits until something links to it) and the MIDI probe, which opens
// the input as the program does and prints what reaches the key queue.
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/e2e.h"
#include "support/midi_bytes.h"
#include "support/pipewire.h"
#include "support/process.h"
#include "sys/clock.h"

using testing_support::Child;
using testing_support::ChildOptions;
using testing_support::PipewireServer;
using testing_support::TempDir;
namespace midi_bytes = testing_support::midi_bytes;

namespace {

// Delta times in ms (500 ticks a quarter at the default 120 bpm) and bytes.
using Track = std::vector<std::pair<int, std::vector<unsigned char>>>;

std::string smf(const Track &events) {
    std::string bytes;
    for (const auto &[delta, message] : events)
        bytes += midi_bytes::vlq(static_cast<std::uint32_t>(delta)) +
                 std::string(message.begin(), message.end());
    return midi_bytes::midiFile(0, 500, {midi_bytes::track(bytes)}); // 500 ticks a quarter
}

// The player's time begins at its first cycle, as soon as it is linked; the
// probe's node, started by the same link in another process, has been seen
// to join 60 ms later with both cores busy: what the player sends before
// then is lost. So the first message comes a second in.
constexpr int kLeadInMs = 1000;

// Every message the input acts on, running status in the file too.
const Track kPlayed = {
    {kLeadInMs, {0x90, 60, 100}}, {20, {64, 1}},         {20, {0x80, 60, 64}}, {20, {0x90, 64, 0}},
    {20, {0xB0, 64, 127}},        {20, {0xB0, 64, 100}}, {20, {0xB0, 64, 63}}, {20, {0xB0, 123, 0}},
    {20, {0xB0, 120, 0}},         {20, {0x99, 36, 127}}, {20, {0x89, 36, 0}},
};
const std::vector<std::string> kHeard = {
    "note-on 0 60 100", "note-on 0 64 1",  "note-off 0 60 64", "note-off 0 64 0",
    "pedal 0 down 127", "pedal 0 up 63",   "notes-off 0",      "sounds-off 0",
    "note-on 9 36 127", "note-off 9 36 0",
};
const char kSource[] = "sources pw-midiplay:out_0";

std::vector<std::string> lines(const std::string &out) {
    std::vector<std::string> all;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        all.push_back(l);
    return all;
}

// The lines of notes, the pedal and the all-offs, in the order they came.
std::vector<std::string> heard(const std::string &out) {
    std::vector<std::string> notes;
    for (const std::string &l : lines(out))
        if (l.rfind("backend", 0) != 0 && l.rfind("sources", 0) != 0)
            notes.push_back(l);
    return notes;
}

bool waitForOut(Child &c, const std::string &text, int ms, std::size_t from = 0) {
    const std::int64_t end = platform::nowMs() + ms;
    while (c.out().find(text, from) == std::string::npos && platform::nowMs() < end)
        c.pump(10);
    return c.out().find(text, from) != std::string::npos;
}

class MidiE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<PipewireServer>(dir.path());
        // Fails, not skips, on a machine without the server: CI installs it.
        ASSERT_TRUE(server->ok()) << server->error();
        std::ofstream(dir.path() / "played.mid", std::ios::binary) << smf(kPlayed);
    }

    std::map<std::string, std::string> env(const char *midi = nullptr) const {
        std::map<std::string, std::string> e = server->clientEnv(dir.path());
        e["PATH"] = "/usr/bin:/bin";
        if (midi)
            e["BRZDEKOMAT_MIDI"] = midi;
        return e;
    }
    ChildOptions options(std::vector<std::string> argv, const char *midi = nullptr) const {
        ChildOptions o;
        o.argv = std::move(argv);
        o.env = env(midi);
        return o;
    }
    std::unique_ptr<Child> player() const {
        return std::make_unique<Child>(options(
            {"/usr/bin/pw-midiplay", "--target", "0", (dir.path() / "played.mid").string()}));
    }
    std::unique_ptr<Child> probe(const char *midi = nullptr, std::vector<std::string> args = {},
                                 int stdinFd = -1) const {
        args.insert(args.begin(), MIDI_PROBE_BIN);
        ChildOptions o = options(args, midi);
        o.stdinFd = stdinFd;
        return std::make_unique<Child>(o);
    }
    // Waits until the graph shows the player's port, as pw-link lists it.
    bool playerShown() const {
        for (int tries = 0; tries < 100; ++tries) {
            if (testing_support::runChild(options({"/usr/bin/pw-link", "-o"}))
                    .out.find("pw-midiplay:out_0") != std::string::npos)
                return true;
            usleep(50000);
        }
        return false;
    }

    TempDir dir;
    std::unique_ptr<PipewireServer> server;
};

TEST_F(MidiE2E, AKeyboardThereBeforeStartIsLinkedAndEverythingArrivesInOrder) {
    std::unique_ptr<Child> source = player();
    ASSERT_TRUE(playerShown());
    std::unique_ptr<Child> p = probe();
    ASSERT_TRUE(waitForOut(*p, "backend pipewire\n", 5000)) << p->out() << p->err();
    ASSERT_TRUE(waitForOut(*p, kSource, 5000)) << p->out() << p->err();
    // The player ends once it has played, and takes its port with it.
    EXPECT_EQ(source->finish(10000), 0) << source->out() << source->err();
    ASSERT_TRUE(waitForOut(*p, "sources\n", 5000, p->out().find(kSource))) << p->out();
    EXPECT_EQ(heard(p->out()), kHeard) << p->out();
    EXPECT_FALSE(p->exited()) << "a source gone is no end";
    EXPECT_EQ(p->err(), "");
}

// Standard input that is no terminal: the probe waits on it, and a MIDI
// event ends that wait as it ends a wait on the terminal's key pump.
TEST_F(MidiE2E, EventsReachAWaitOnStandardInputThatIsNoTerminal) {
    int in[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    std::unique_ptr<Child> p = probe(nullptr, {"--stream"}, in[0]);
    ::close(in[0]);
    ASSERT_TRUE(waitForOut(*p, "backend pipewire\n", 5000)) << p->out() << p->err();
    std::unique_ptr<Child> source = player();
    ASSERT_TRUE(waitForOut(*p, kSource, 5000)) << p->out() << p->err();
    EXPECT_EQ(source->finish(10000), 0) << source->out() << source->err();
    ASSERT_TRUE(waitForOut(*p, "sources\n", 5000, p->out().find(kSource))) << p->out();
    EXPECT_EQ(heard(p->out()), kHeard) << p->out();
    ::close(in[1]); // its end ends the probe
    EXPECT_EQ(p->finish(5000), 0);
    EXPECT_EQ(p->err(), "");
}

TEST_F(MidiE2E, KeyboardsPluggedInLaterAreLinkedWithinASecondEachTime) {
    std::unique_ptr<Child> p = probe();
    ASSERT_TRUE(waitForOut(*p, "backend pipewire\n", 5000)) << p->out() << p->err();
    for (int round = 0; round < 2; ++round) {
        const std::size_t from = p->out().size();
        const std::int64_t plugged = platform::nowMs();
        std::unique_ptr<Child> source = player();
        ASSERT_TRUE(waitForOut(*p, kSource, 5000, from)) << p->out();
        // From the player's start, its own start-up included.
        EXPECT_LT(platform::nowMs() - plugged, 1000);
        EXPECT_EQ(source->finish(10000), 0);
        ASSERT_TRUE(waitForOut(*p, "sources\n", 5000, from)) << p->out();
        EXPECT_EQ(heard(p->out().substr(from)), kHeard) << p->out();
    }
    EXPECT_FALSE(p->exited());
    EXPECT_EQ(p->err(), "");
}

// A player that nothing links to waits for ever: while it waits, the probe
// hears nothing and makes no node.
TEST_F(MidiE2E, OffByTheVariableOrTheSequencerChosenNothingComesThroughPipewire) {
    std::unique_ptr<Child> source = player();
    ASSERT_TRUE(playerShown());
    for (const char *midi : {"off", "alsa"}) {
        std::unique_ptr<Child> p = probe(midi, {"1"});
        EXPECT_EQ(p->finish(10000), 0) << midi;
        // Where this machine has a sequencer, the ALSA backend listens to it
        // alone; the player is no sequencer client.
        const bool seq = std::string(midi) == "alsa" && access("/dev/snd/seq", R_OK) == 0;
        EXPECT_EQ(p->out(), seq ? "backend alsa\n" : "") << midi;
        EXPECT_EQ(p->err(), "") << midi;
    }
    EXPECT_FALSE(source->exited()) << "the player was never linked";
    const std::string links = testing_support::runChild(options({"/usr/bin/pw-link", "-l"})).out;
    EXPECT_EQ(links.find("pw-midiplay"), std::string::npos) << links;
}

TEST_F(MidiE2E, AWrongValueIsSaidOnceAndTheChoiceIsTheAutomaticOne) {
    std::unique_ptr<Child> p = probe("jack");
    ASSERT_TRUE(waitForOut(*p, "backend pipewire\n", 5000)) << p->out() << p->err();
    std::unique_ptr<Child> source = player();
    ASSERT_TRUE(waitForOut(*p, kSource, 5000)) << p->out();
    EXPECT_EQ(source->finish(10000), 0);
    const std::string said = "BRZDEKOMAT_MIDI: 'jack'";
    ASSERT_NE(p->err().find(said), std::string::npos) << p->err();
    EXPECT_EQ(p->err().find(said, p->err().find(said) + 1), std::string::npos) << p->err();
}

} // namespace
