// MIDI through the ALSA sequencer, as plain data: which ports to subscribe
// to, what the announce port's news does to that set, and a sequencer
// event turned into bytes (snd_midi_event_decode) for the byte parser. The
// sequencer itself is behind an interface, so that all of this is tested
// without /dev/snd/seq.
#pragma once

#include <alsa/asoundlib.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "midi/midi_event.h"
#include "midi/midi_parser.h"

namespace platform {

struct SeqPort {
    int client = 0, port = 0;
    std::string clientName, portName;
    unsigned capability = 0; // SND_SEQ_PORT_CAP_*
    unsigned type = 0;       // SND_SEQ_PORT_TYPE_*
};

// A port that plays into the program: readable and open to subscription,
// of a hardware or application client; never the system client, Midi
// Through, the program's own client, nor a sound server's bridge (clients
// named PipeWire-* or PulseAudio*), which repeats what others send.
bool isSeqSource(const SeqPort &port, int ownClient);

// Its name for a screen: "client:port".
std::string sourceName(const SeqPort &port);

// What the backend asks of the sequencer.
class Sequencer {
  public:
    virtual ~Sequencer() = default;
    virtual std::optional<SeqPort> port(int client, int port) = 0;
    // Connects a port to the program's own; false when refused.
    virtual bool subscribe(int client, int port) = 0;
    virtual void unsubscribe(int client, int port) = 0;
};

// Turns a sequencer event into the bytes of its MIDI message, status byte
// always included.
class SeqDecoder {
  public:
    SeqDecoder();
    ~SeqDecoder();
    SeqDecoder(const SeqDecoder &) = delete;
    SeqDecoder &operator=(const SeqDecoder &) = delete;
    // Empty for an event that is no MIDI message, or longer than fits.
    std::vector<unsigned char> bytes(const snd_seq_event_t &event);

  private:
    snd_midi_event_t *codec_ = nullptr;
};

class SeqInput {
  public:
    SeqInput(Sequencer &sequencer, int ownClient, const MidiSink &sink)
        : seq_(sequencer), own_(ownClient), sink_(sink) {}
    // Subscribes to every source among the ports there are at start.
    void start(const std::vector<SeqPort> &ports, std::int64_t timeMs);
    // One event: the announce port's news of clients and ports, or a message.
    void event(const snd_seq_event_t &event, std::int64_t timeMs);

  private:
    using Address = std::pair<int, int>;
    // A port that came or changed: subscribed to, renamed, or let go.
    bool consider(const SeqPort &port);
    bool forget(const Address &a);
    bool clientChanged(int client);
    void tell(std::int64_t timeMs);

    Sequencer &seq_;
    int own_;
    MidiSink sink_;
    std::map<Address, std::string> sources_; // subscribed, with their names
    SeqDecoder decoder_;
    MidiParser parser_;
};

} // namespace platform
