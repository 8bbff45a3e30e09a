/*
 * Decides which ALSA sequencer ports feed the program and keeps that set current. isSeqSource
 * filters ports, and both start and the announce-port branch of event pass each port through
 * consider. consider subscribes, renames or forgets the port in sources_, a map from (client,
 * port) to display name. Any change is reported by tell as one SourcesChanged event listing every
 * name. Events from other clients are decoded to bytes by SeqDecoder and fed one by one to the
 * parser, whose finished messages go to the sink.
 */
#include "midi/seq_input.h"

#include <string_view>

namespace platform {
namespace {

bool startsWith(const std::string &s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Longer than any message but System Exclusive, which the parser skips.
constexpr long kLongestMessage = 256;

} // namespace

bool isSeqSource(const SeqPort &port, int ownClient) {
    // Both bits must be set: a port that can be read but not subscribed to could not be linked to
    // the program.
    constexpr unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    constexpr unsigned plays =
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_APPLICATION;
    // The system client carries the announce port, which event handles itself; the own client is
    // excluded so the program never subscribes to itself.
    if (port.client == SND_SEQ_CLIENT_SYSTEM || port.client == ownClient)
        return false;
    if ((port.capability & readable) != readable || (port.capability & SND_SEQ_PORT_CAP_NO_EXPORT))
        return false;
    if (!(port.type & plays))
        return false;
    // Matched as prefixes, so any client whose name starts with one of these, such as
    // "PipeWire-System", is left out.
    for (std::string_view other : {"Midi Through", "PipeWire", "PulseAudio"})
        if (startsWith(port.clientName, other))
            return false;
    return true;
}

std::string sourceName(const SeqPort &port) {
    return port.clientName + ":" + port.portName;
}

SeqDecoder::SeqDecoder() {
    // On failure codec_ stays null, and bytes then returns nothing for every event.
    if (snd_midi_event_new(kLongestMessage, &codec_) < 0)
        codec_ = nullptr;
    else
        snd_midi_event_no_status(codec_, 1); // every message whole, its status with it
}

SeqDecoder::~SeqDecoder() {
    if (codec_)
        snd_midi_event_free(codec_);
}

std::vector<unsigned char> SeqDecoder::bytes(const snd_seq_event_t &event) {
    unsigned char buf[kLongestMessage];
    if (!codec_)
        return {};
    // Clears what the decoder kept from the previous event, so each event is decoded on its own.
    snd_midi_event_reset_decode(codec_);
    // The decoder reads the event and never changes it.
    long n = snd_midi_event_decode(codec_, buf, sizeof buf, const_cast<snd_seq_event_t *>(&event));
    // A negative result is the decoder's error, such as a message longer than buf; zero means the
    // event carried no bytes.
    if (n <= 0)
        return {};
    return {buf, buf + n};
}

void SeqInput::start(const std::vector<SeqPort> &ports, std::int64_t timeMs) {
    bool changed = false;
    for (const SeqPort &p : ports)
        changed = consider(p) || changed;
    if (changed)
        tell(timeMs);
}

bool SeqInput::consider(const SeqPort &port) {
    const Address a{port.client, port.port};
    auto it = sources_.find(a);
    // A port that no longer qualifies is a change only if it was held, and then it is
    // unsubscribed.
    if (!isSeqSource(port, own_))
        return it != sources_.end() && forget(a);
    const std::string name = sourceName(port);
    if (it != sources_.end()) {
        if (it->second == name)
            return false;
        it->second = name;
        return true;
    }
    // A refused subscription leaves the port out and reports no change.
    if (!seq_.subscribe(port.client, port.port))
        return false;
    sources_[a] = name;
    return true;
}

bool SeqInput::forget(const Address &a) {
    if (!sources_.count(a))
        return false;
    seq_.unsubscribe(a.first, a.second);
    sources_.erase(a);
    return true;
}

// A client renamed (a sound server names itself after making its ports):
// its ports are looked at again.
bool SeqInput::clientChanged(int client) {
    bool changed = false;
    // Addresses are gathered first because consider and forget erase from sources_, which would
    // break a loop over the map itself.
    std::vector<Address> ours;
    for (const auto &[a, name] : sources_)
        if (a.first == client)
            ours.push_back(a);
    for (const Address &a : ours) {
        std::optional<SeqPort> p = seq_.port(a.first, a.second);
        // A port that the sequencer no longer reports is let go.
        changed = (p ? consider(*p) : forget(a)) || changed;
    }
    return changed;
}

void SeqInput::event(const snd_seq_event_t &ev, std::int64_t timeMs) {
    if (ev.source.client != SND_SEQ_CLIENT_SYSTEM) {
        for (unsigned char b : decoder_.bytes(ev))
            if (std::optional<MidiEvent> e = parser_.add(b, timeMs))
                sink_(*e);
        return;
    }
    // The announce port's news.
    const snd_seq_addr_t &a = ev.data.addr;
    bool changed = false;
    switch (ev.type) {
    case SND_SEQ_EVENT_PORT_START:
    case SND_SEQ_EVENT_PORT_CHANGE:
        if (std::optional<SeqPort> p = seq_.port(a.client, a.port))
            changed = consider(*p);
        break;
    case SND_SEQ_EVENT_PORT_EXIT:
        // Gone already: nothing to unsubscribe from.
        changed = sources_.erase({a.client, a.port}) > 0;
        break;
    case SND_SEQ_EVENT_CLIENT_EXIT:
        // The whole client is gone, so each of its ports leaves the set with no unsubscribe; a
        // nonzero count of removed ports becomes true.
        changed = std::erase_if(sources_, [&](const auto &s) { return s.first.first == a.client; });
        break;
    case SND_SEQ_EVENT_CLIENT_CHANGE:
        changed = clientChanged(a.client);
        break;
    case SND_SEQ_EVENT_PORT_UNSUBSCRIBED:
        // Disconnected by someone else (aconnect -d): no longer a source.
        if (ev.data.connect.dest.client == own_)
            changed = sources_.erase({ev.data.connect.sender.client, ev.data.connect.sender.port});
        break;
    default:
        break; // a client's ports announce themselves
    }
    if (changed)
        tell(timeMs);
}

void SeqInput::tell(std::int64_t timeMs) {
    MidiEvent e{MidiEvent::Kind::SourcesChanged, 0, 0, 0, timeMs, {}};
    // The names come in map order, sorted by client and then port.
    for (const auto &[a, name] : sources_)
        e.sources.push_back(name);
    sink_(e);
}

} // namespace platform
