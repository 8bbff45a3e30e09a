// The ALSA sequencer backend without /dev/snd/seq: the ports it subscribes
// to, what the announce port's news does to them, and sequencer events
// turned into the parser's events, over a fake sequencer that holds the
// ports as plain data.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "midi/seq_input.h"
#include "support/midi_print.h"

namespace {

using platform::MidiEvent;
using platform::SeqPort;
using K = MidiEvent::Kind;

// Client id handed to SeqInput; its own port in machine() must never be subscribed.
constexpr int kOwn = 128; // the program's client
// Read plus subscribe-read; 25:0 has only READ and is not subscribed in the first test.
constexpr unsigned kReads = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned kBoth = kReads | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned kHardware =
    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT;
constexpr unsigned kApplication = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

// Fields in aggregate order: client, port, client name, port name, capabilities, type.
SeqPort port(int client, int p, const char *clientName, const char *portName, unsigned caps,
             unsigned type) {
    return {client, p, clientName, portName, caps, type};
}

// A machine's sequencer: the system client, Midi Through, a USB keyboard,
// a virtual keyboard program, PipeWire's bridge, and the program itself.
std::vector<SeqPort> machine() {
    // Of these ports the first test expects only 20:0 and 129:0 subscribed. 20:1 carries
    // NO_EXPORT, 24:0 cannot be read, 25:0 lacks SUBS_READ, 14:0 is Midi Through, 130 to 132 are
    // sound servers, and 128 is the program itself.
    return {
        port(0, 0, "System", "Timer", kReads | SND_SEQ_PORT_CAP_WRITE, 0),
        port(0, 1, "System", "Announce", kReads, 0),
        port(14, 0, "Midi Through", "Midi Through Port-0", kBoth,
             SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SOFTWARE),
        port(20, 0, "nanoKEY2", "nanoKEY2 MIDI 1", kBoth, kHardware),
        port(20, 1, "nanoKEY2", "nanoKEY2 CTRL", kBoth | SND_SEQ_PORT_CAP_NO_EXPORT, kHardware),
        port(24, 0, "Synth", "Synth input", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
             kHardware),
        port(25, 0, "Locked", "out", SND_SEQ_PORT_CAP_READ, kHardware),
        port(26, 0, "Timer thing", "out", kReads, SND_SEQ_PORT_TYPE_SOFTWARE),
        port(129, 0, "VMPK Output", "out", kReads, kApplication),
        port(130, 0, "PipeWire-System", "input", kBoth, kApplication),
        port(131, 0, "PipeWire-RT-Event", "input", kBoth, kApplication),
        port(132, 0, "PulseAudio", "midi", kBoth, kApplication),
        port(kOwn, 0, "brzdekomat", "brzdekomat", SND_SEQ_PORT_CAP_WRITE | kReads, kApplication),
    };
}

// Answers lookups from the ports vector on every call, so a test can change ports between calls
// and SeqInput sees the new state. Subscriptions are recorded as client:port pairs.
class FakeSequencer : public platform::Sequencer {
  public:
    // Returns nullopt when no entry matches, which is how a port that vanished before it was
    // looked at (42:0) appears.
    std::optional<SeqPort> port(int client, int p) override {
        for (const SeqPort &s : ports)
            if (s.client == client && s.port == p)
                return s;
        return std::nullopt;
    }
    // A refused pair returns false and is never added to subscribed.
    bool subscribe(int client, int p) override {
        if (refused.count({client, p}))
            return false;
        subscribed.insert({client, p});
        return true;
    }
    // Only this call removes a pair, so a pair left in subscribed shows that SeqInput never
    // unsubscribed it.
    void unsubscribe(int client, int p) override { subscribed.erase({client, p}); }

    // Defaults to the full machine; tests replace it before start() when they need a different
    // graph.
    std::vector<SeqPort> ports = machine();
    std::set<std::pair<int, int>> subscribed, refused;
};

class SeqInputTest : public ::testing::Test {
  protected:
    // seq and got are declared before input, so both exist when input is built from them; the
    // callback appends every event SeqInput emits to got.
    SeqInputTest() : input(seq, kOwn, [this](const MidiEvent &e) { got.push_back(e); }) {}

    // What the announce port (0:1) sends of a client or port.
    static snd_seq_event_t news(snd_seq_event_type_t type, int client, int p = 0) {
        // Value-initialised so that every field news does not set is zero.
        snd_seq_event_t ev{};
        ev.type = type;
        ev.source = {SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE};
        // The address fields are unsigned char, hence the casts.
        ev.data.addr = {static_cast<unsigned char>(client), static_cast<unsigned char>(p)};
        return ev;
    }
    // A SourcesChanged event has zero channel, note and value, is stamped with t, and lists the
    // subscribed sources as "client:port" names.
    static MidiEvent sources(std::vector<std::string> names, std::int64_t t) {
        return {K::SourcesChanged, 0, 0, 0, t, std::move(names)};
    }

    FakeSequencer seq;
    std::vector<MidiEvent> got;
    platform::SeqInput input;
};

TEST_F(SeqInputTest, SubscribesToEveryKeyboardAndProgramButServersMidiThroughAndItself) {
    // Start is stamped 5, and one SourcesChanged lists the two subscribed sources in the order
    // they appear in the port list.
    input.start(seq.ports, 5);
    EXPECT_EQ(seq.subscribed, (std::set<std::pair<int, int>>{{20, 0}, {129, 0}}));
    ASSERT_EQ(got,
              std::vector<MidiEvent>{sources({"nanoKEY2:nanoKEY2 MIDI 1", "VMPK Output:out"}, 5)});
}

// With no source at start there is not even an empty SourcesChanged.
TEST_F(SeqInputTest, NoSourceAtStartSaysNothing) {
    seq.ports = {machine()[0], machine()[2]};
    input.start(seq.ports, 0);
    EXPECT_TRUE(seq.subscribed.empty());
    EXPECT_TRUE(got.empty());
}

TEST_F(SeqInputTest, KeyboardsComingAndGoingAsTheAnnouncePortTellsThem) {
    // Starting empty makes every later source arrive through announce news alone.
    seq.ports = {};
    input.start(seq.ports, 0);
    seq.ports = machine();
    seq.ports.push_back(port(40, 0, "Keystation", "Keystation MIDI 1", kBoth, kHardware));
    seq.ports.push_back(port(40, 1, "Keystation", "Keystation MIDI 2", kBoth, kHardware));
    // 41:0 is listed as a port but refuses subscription, so it must not appear in the names.
    seq.refused.insert({41, 0});
    seq.ports.push_back(port(41, 0, "Refuses", "out", kBoth, kHardware));
    struct Step {
        const char *what;
        snd_seq_event_t ev;
        std::vector<std::string> sources; // empty: no news
    } steps[] = {
        {"a keyboard plugged in",
         news(SND_SEQ_EVENT_PORT_START, 40, 0),
         {"Keystation:Keystation MIDI 1"}},
        {"its second port",
         news(SND_SEQ_EVENT_PORT_START, 40, 1),
         {"Keystation:Keystation MIDI 1", "Keystation:Keystation MIDI 2"}},
        {"announced again", news(SND_SEQ_EVENT_PORT_CHANGE, 40, 1), {}},
        {"Midi Through", news(SND_SEQ_EVENT_PORT_START, 14, 0), {}},
        {"PipeWire's bridge", news(SND_SEQ_EVENT_PORT_START, 131, 0), {}},
        {"the program's own port", news(SND_SEQ_EVENT_PORT_START, kOwn, 0), {}},
        {"a port that refuses", news(SND_SEQ_EVENT_PORT_START, 41, 0), {}},
        {"a port gone before it was looked at", news(SND_SEQ_EVENT_PORT_START, 42, 0), {}},
        {"a program's output",
         news(SND_SEQ_EVENT_PORT_START, 129, 0),
         {"Keystation:Keystation MIDI 1", "Keystation:Keystation MIDI 2", "VMPK Output:out"}},
        {"one port gone",
         news(SND_SEQ_EVENT_PORT_EXIT, 40, 1),
         {"Keystation:Keystation MIDI 1", "VMPK Output:out"}},
        {"the program quit",
         news(SND_SEQ_EVENT_CLIENT_EXIT, 129),
         {"Keystation:Keystation MIDI 1"}},
        {"a port gone that was none of them", news(SND_SEQ_EVENT_PORT_EXIT, 14, 0), {}},
    };
    // Each step gets ++t, so the first event is stamped 11, and the expected SourcesChanged
    // carries the same stamp.
    std::int64_t t = 10;
    for (Step &s : steps) {
        got.clear();
        input.event(s.ev, ++t);
        // A repeat announcement of a subscribed port, excluded ports, a refusing port and a
        // vanished port must all stay silent.
        if (s.sources.empty())
            EXPECT_TRUE(got.empty()) << s.what;
        else
            EXPECT_EQ(got, std::vector<MidiEvent>{sources(s.sources, t)}) << s.what;
    }
    // 40:1 and 129:0 are gone yet remain here, because SeqInput does not call unsubscribe for
    // ports that no longer exist.
    EXPECT_EQ(seq.subscribed,
              (std::set<std::pair<int, int>>{{40, 0}, {40, 1}, {129, 0}})); // gone ones: no call
    got.clear();
    // Removing the last source emits an empty list rather than nothing.
    input.event(news(SND_SEQ_EVENT_CLIENT_EXIT, 40), 50);
    EXPECT_EQ(got, std::vector<MidiEvent>{sources({}, 50)}) << "the last one gone";
}

TEST_F(SeqInputTest, ASourceThatTurnsOutASoundServerOrIsDisconnectedIsLetGo) {
    // PipeWire makes its ports before it names its clients.
    seq.ports = {port(133, 0, "Client-133", "input", kBoth, kApplication),
                 port(134, 0, "VMPK Output", "out", kReads, kApplication)};
    input.start(seq.ports, 0);
    // Client-133 is subscribed at first because its name does not yet mark it as a sound server.
    ASSERT_EQ(seq.subscribed.size(), 2u);
    seq.ports[0].clientName = "PipeWire-RT-Event";
    got.clear();
    // CLIENT_CHANGE makes SeqInput look at the client again; under its new name it is unsubscribed
    // and dropped from the names.
    input.event(news(SND_SEQ_EVENT_CLIENT_CHANGE, 133), 7);
    EXPECT_EQ(got, std::vector<MidiEvent>{sources({"VMPK Output:out"}, 7)});
    EXPECT_EQ(seq.subscribed, (std::set<std::pair<int, int>>{{134, 0}}));
    // Someone else (aconnect -d) took the program's subscription away.
    snd_seq_event_t ev = news(SND_SEQ_EVENT_PORT_UNSUBSCRIBED, 0);
    ev.data.connect.sender = {134, 0};
    ev.data.connect.dest = {kOwn, 0};
    got.clear();
    input.event(ev, 8);
    EXPECT_EQ(got, std::vector<MidiEvent>{sources({}, 8)});
}

TEST_F(SeqInputTest, SequencerEventsBecomeBytesForTheParser) {
    input.start(seq.ports, 0);
    got.clear();
    std::vector<snd_seq_event_t> evs;
    // Each event is cleared, given source 20:0 (a subscribed keyboard), and then shaped by the
    // setter.
    auto add = [&](auto set) {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        ev.source = {20, 0};
        set(ev);
        evs.push_back(ev);
    };
    // The events are stamped 100 + index. Note-on with velocity 0 (101) becomes NoteOff. Clock
    // (103), sysex (104), controller 7 (106), program change (110) and the PORT_EXIT (111) produce
    // nothing. Controller 64 becomes Pedal with note 0, controllers 123 and 120 become AllNotesOff
    // and AllSoundsOff, and the final note-on is stamped 112.
    add([](snd_seq_event_t &e) { snd_seq_ev_set_noteon(&e, 0, 60, 100); });
    add([](snd_seq_event_t &e) { snd_seq_ev_set_noteon(&e, 9, 36, 0); });
    add([](snd_seq_event_t &e) { snd_seq_ev_set_noteoff(&e, 0, 60, 30); });
    add([](snd_seq_event_t &e) { e.type = SND_SEQ_EVENT_CLOCK; });
    // Static so the capture-less lambda can reach it, and so the pointer stored in the event stays
    // valid until the loop runs.
    static unsigned char sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    add([](snd_seq_event_t &e) { snd_seq_ev_set_sysex(&e, sizeof sysex, sysex); });
    add([](snd_seq_event_t &e) { snd_seq_ev_set_controller(&e, 1, 64, 127); });
    add([](snd_seq_event_t &e) { snd_seq_ev_set_controller(&e, 1, 7, 90); });
    add([](snd_seq_event_t &e) { snd_seq_ev_set_controller(&e, 1, 64, 20); });
    add([](snd_seq_event_t &e) { snd_seq_ev_set_controller(&e, 2, 123, 0); });
    add([](snd_seq_event_t &e) { snd_seq_ev_set_controller(&e, 2, 120, 0); });
    add([](snd_seq_event_t &e) { snd_seq_ev_set_pgmchange(&e, 0, 5); });
    // A message's own client cannot play the announce port's news.
    add([](snd_seq_event_t &e) {
        e.type = SND_SEQ_EVENT_PORT_EXIT;
        e.data.addr = {20, 0};
    });
    add([](snd_seq_event_t &e) { snd_seq_ev_set_noteon(&e, 0, 61, 1); });
    for (std::size_t i = 0; i < evs.size(); ++i)
        input.event(evs[i], static_cast<std::int64_t>(100 + i));
    const std::vector<MidiEvent> want = {
        {K::NoteOn, 0, 60, 100, 100, {}},    {K::NoteOff, 9, 36, 0, 101, {}},
        {K::NoteOff, 0, 60, 30, 102, {}},    {K::Pedal, 1, 0, 127, 105, {}},
        {K::Pedal, 1, 0, 20, 107, {}},       {K::AllNotesOff, 2, 0, 0, 108, {}},
        {K::AllSoundsOff, 2, 0, 0, 109, {}}, {K::NoteOn, 0, 61, 1, 112, {}},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(seq.subscribed.count({20, 0}), 1u);
}

TEST(SeqDecoder, EveryMessageComesWithItsStatusByte) {
    // bytes() turns one sequencer event into a raw MIDI message whose status byte is the kind ORed
    // with the channel, e.g. note-on on channel 3 gives 0x93.
    platform::SeqDecoder d;
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    snd_seq_ev_set_noteon(&ev, 3, 60, 100);
    EXPECT_EQ(d.bytes(ev), (std::vector<unsigned char>{0x93, 60, 100}));
    // A second identical message repeats 0x93, so the decoder keeps no running status between
    // calls.
    EXPECT_EQ(d.bytes(ev), (std::vector<unsigned char>{0x93, 60, 100})) << "no running status";
    snd_seq_ev_set_controller(&ev, 3, 64, 127);
    EXPECT_EQ(d.bytes(ev), (std::vector<unsigned char>{0xB3, 64, 127}));
    // A 1000-byte System Exclusive, framed by 0xF0 and 0xF7, yields an empty result instead of a
    // truncated one.
    std::vector<unsigned char> big(1000, 0x01);
    big.front() = 0xF0;
    big.back() = 0xF7;
    snd_seq_ev_set_sysex(&ev, big.size(), big.data());
    EXPECT_TRUE(d.bytes(ev).empty()) << "a System Exclusive longer than any message";
}

} // namespace
