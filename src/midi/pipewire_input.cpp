// MIDI through PipeWire 0.3: a filter node named after the program with one
// input port of raw MIDI, which links itself (link-factory) to every MIDI
// output port the registry shows, and to each that comes later. On a
// desktop, WirePlumber's MIDI bridge shows every keyboard the ALSA
// sequencer knows as such a port.
#include <atomic>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <pipewire/filter.h>
#include <pipewire/pipewire.h>
#include <spa/control/control.h>
#include <spa/pod/iter.h>
#include <string>
#include <vector>

#include "audio/out/live/pipewire_env.h"
#include "audio/out/live/pipewire_output.h"
#include "audio/out/live/thread_priority.h"
#include "midi/midi_backend.h"
#include "midi/midi_parser.h"
#include "midi/pipewire_ports.h"
#include "sys/clock.h"
#include "sys/mix_gate.h"
#include "sys/signals.h"

namespace platform {
namespace {

// How long a server may take to answer a round trip.
constexpr std::int64_t kAnswerNs = 1000LL * 1000 * 1000;

class PipewireInput : public MidiConnection {
  public:
    explicit PipewireInput(const MidiSink &sink) : sink_(sink) {}
    ~PipewireInput() override;
    bool connect();

  private:
    // A link made from a source port to ours, alive while its proxy is.
    struct Link {
        PipewireInput *self;
        pw_proxy *proxy = nullptr;
        spa_hook listener{};
        bool made = false; // the server made it
    };

    bool roundTrip();
    bool addFilter();
    std::uint32_t ownPort() const;
    void linkSources();
    void link(std::uint32_t source, std::uint32_t ownPort);
    void unlink(std::uint32_t source);
    void sourcesChanged();
    static void onProcess(void *data, spa_io_position *position);
    void take(pw_buffer &b);
    static void onFilterState(void *data, pw_filter_state old, pw_filter_state state,
                              const char *error);
    static void onGlobal(void *data, std::uint32_t id, std::uint32_t permissions, const char *type,
                         std::uint32_t version, const spa_dict *props);
    static void onGlobalRemove(void *data, std::uint32_t id);
    static void onLinkBound(void *data, std::uint32_t global);
    static void onLinkGone(void *data);
    static void onLinkError(void *data, int seq, int res, const char *message);
    static void onCoreDone(void *data, std::uint32_t id, int seq);
    static void onCoreError(void *data, std::uint32_t id, int seq, int res, const char *message);

    MidiSink sink_;
    pw_thread_loop *loop_ = nullptr;
    pw_context *context_ = nullptr;
    pw_core *core_ = nullptr;
    pw_registry *registry_ = nullptr;
    pw_filter *filter_ = nullptr;
    void *port_ = nullptr;
    spa_hook coreListener_{}, registryListener_{}, filterListener_{};
    int syncSeq_ = -1;
    // Under the loop's lock, as the callbacks but process are.
    bool answered_ = false, gone_ = false;
    std::uint32_t ownNode_ = SPA_ID_INVALID;
    std::map<std::uint32_t, PipewirePort> ports_;          // every port, by its id
    std::map<std::uint32_t, std::unique_ptr<Link>> links_; // by the source's port id
    std::vector<std::string> named_;                       // the sources last told
    MidiParser parser_;                                    // the data thread's own
    bool raised_ = false;                                  // the data thread's too
    std::atomic<bool> linked_{false};                      // a source is linked
};

// The messages of one cycle, parsed on the data thread as they come. The
// thread gets the output stream's real-time priority where the system grants
// it: on a busy core a thread at normal priority can wait tens of ms for a
// CPU (the program's own thread was seen to wait 52), and a node that waits
// is late to its cycle, with every message it stamps.
void PipewireInput::onProcess(void *data, spa_io_position *position) {
    auto *self = static_cast<PipewireInput *>(data);
    if (!self->raised_) {
        audiere::raiseCallingThread(audiere::kPipewireRealtimePriority);
        self->raised_ = true;
    }
    if (pw_buffer *b = pw_filter_dequeue_buffer(self->port_)) {
        self->take(*b);
        pw_filter_queue_buffer(self->port_, b);
    }
    // The output of the same cycle mixes once what came is played; without
    // a keyboard (the group runs the node all the same) it waits for none.
    if (position && self->linked_.load(std::memory_order_acquire))
        platform::mixGate().midiCycleDone(static_cast<std::uint64_t>(position->clock.nsec));
}

void PipewireInput::take(pw_buffer &b) {
    const std::int64_t now = nowMs();
    spa_data &d = b.buffer->datas[0];
    auto *pod = d.data ? static_cast<spa_pod *>(
                             spa_pod_from_data(d.data, d.maxsize, d.chunk->offset, d.chunk->size))
                       : nullptr;
    if (pod && spa_pod_is_sequence(pod)) {
        spa_pod_control *c;
        SPA_POD_SEQUENCE_FOREACH(reinterpret_cast<spa_pod_sequence *>(pod), c) {
            if (c->type != SPA_CONTROL_Midi)
                continue;
            const auto *bytes = static_cast<const unsigned char *>(SPA_POD_BODY(&c->value));
            for (std::uint32_t i = 0; i < SPA_POD_BODY_SIZE(&c->value); ++i)
                if (std::optional<MidiEvent> e = parser_.add(bytes[i], now))
                    sink_(*e);
        }
    }
}

// The node has its id once the server made it: links can be made to it.
void PipewireInput::onFilterState(void *data, pw_filter_state, pw_filter_state state,
                                  const char *) {
    auto *self = static_cast<PipewireInput *>(data);
    if (state == PW_FILTER_STATE_PAUSED || state == PW_FILTER_STATE_STREAMING) {
        self->ownNode_ = pw_filter_get_node_id(self->filter_);
        self->linkSources();
    }
}

void PipewireInput::onGlobal(void *data, std::uint32_t id, std::uint32_t, const char *type,
                             std::uint32_t, const spa_dict *props) {
    auto *self = static_cast<PipewireInput *>(data);
    if (std::string(type) != PW_TYPE_INTERFACE_Port || !props)
        return;
    self->ports_[id] = pipewirePort(
        spa_dict_lookup(props, PW_KEY_NODE_ID), spa_dict_lookup(props, PW_KEY_PORT_DIRECTION),
        spa_dict_lookup(props, PW_KEY_FORMAT_DSP), spa_dict_lookup(props, PW_KEY_PORT_NAME),
        spa_dict_lookup(props, PW_KEY_PORT_ALIAS));
    self->linkSources();
}

// A source unplugged: the server has removed its links with it.
void PipewireInput::onGlobalRemove(void *data, std::uint32_t id) {
    auto *self = static_cast<PipewireInput *>(data);
    self->ports_.erase(id);
    if (self->links_.count(id)) {
        self->unlink(id);
        self->sourcesChanged();
    }
}

std::uint32_t PipewireInput::ownPort() const {
    for (const auto &[id, p] : ports_)
        if (p.node == ownNode_ && !p.output && p.midi)
            return id;
    return SPA_ID_INVALID;
}

void PipewireInput::linkSources() {
    if (ownNode_ == SPA_ID_INVALID || gone_)
        return;
    const std::uint32_t own = ownPort();
    if (own == SPA_ID_INVALID)
        return;
    for (const auto &[id, p] : ports_)
        if (isMidiSource(p, ownNode_) && !links_.count(id))
            link(id, own);
}

void PipewireInput::link(std::uint32_t source, std::uint32_t own) {
    const PipewirePort &p = ports_[source];
    pw_properties *props = pw_properties_new(nullptr, nullptr);
    pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", p.node);
    pw_properties_setf(props, PW_KEY_LINK_OUTPUT_PORT, "%u", source);
    pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", ownNode_);
    pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", own);
    // The link lives while the program does, and goes with it.
    pw_properties_set(props, PW_KEY_OBJECT_LINGER, "false");
    auto l = std::make_unique<Link>();
    l->self = this;
    l->proxy = static_cast<pw_proxy *>(pw_core_create_object(
        core_, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
    pw_properties_free(props);
    if (l->proxy) {
        static const pw_proxy_events events = [] {
            pw_proxy_events e{};
            e.version = PW_VERSION_PROXY_EVENTS;
            e.bound = onLinkBound;
            e.removed = onLinkGone;
            e.error = onLinkError;
            return e;
        }();
        pw_proxy_add_listener(l->proxy, &l->listener, &events, l.get());
    }
    // One that failed is not tried again until its port comes anew.
    links_[source] = std::move(l);
}

void PipewireInput::unlink(std::uint32_t source) {
    auto it = links_.find(source);
    if (it == links_.end())
        return;
    if (it->second->proxy) {
        spa_hook_remove(&it->second->listener);
        pw_proxy_destroy(it->second->proxy);
    }
    links_.erase(it);
}

void PipewireInput::onLinkBound(void *data, std::uint32_t) {
    auto *l = static_cast<Link *>(data);
    l->made = true;
    l->self->sourcesChanged();
}

// Unlinked by someone else, or refused: the port stays unlinked.
void PipewireInput::onLinkGone(void *data) {
    auto *l = static_cast<Link *>(data);
    l->made = false;
    l->self->sourcesChanged();
}

void PipewireInput::onLinkError(void *data, int, int, const char *) {
    onLinkGone(data);
}

// Tells the sources linked now, when they are others than last told.
void PipewireInput::sourcesChanged() {
    std::vector<std::string> names;
    for (const auto &[id, l] : links_)
        if (l->made && ports_.count(id))
            names.push_back(sourceName(ports_[id]));
    linked_.store(!names.empty(), std::memory_order_release);
    if (names == named_)
        return;
    named_ = names;
    sink_({MidiEvent::Kind::SourcesChanged, 0, 0, 0, nowMs(), std::move(names)});
}

void PipewireInput::onCoreDone(void *data, std::uint32_t id, int seq) {
    auto *self = static_cast<PipewireInput *>(data);
    if (id == PW_ID_CORE && seq == self->syncSeq_) {
        self->answered_ = true;
        pw_thread_loop_signal(self->loop_, false);
    }
}

// Only the core's own error ends the connection: a link refused, or made to
// a port just gone, is that link's.
void PipewireInput::onCoreError(void *data, std::uint32_t id, int, int, const char *) {
    auto *self = static_cast<PipewireInput *>(data);
    if (id != PW_ID_CORE)
        return;
    self->gone_ = true;
    for (auto &[source, l] : self->links_)
        l->made = false;
    self->sourcesChanged();
    pw_thread_loop_signal(self->loop_, false);
}

// Waits for the server's answer to a sync, with the loop locked.
bool PipewireInput::roundTrip() {
    answered_ = false;
    syncSeq_ = pw_core_sync(core_, PW_ID_CORE, 0);
    timespec until{};
    pw_thread_loop_get_time(loop_, &until, kAnswerNs);
    while (!answered_ && !gone_)
        if (pw_thread_loop_timed_wait_full(loop_, &until) != 0)
            break;
    return answered_ && !gone_;
}

bool PipewireInput::addFilter() {
    pw_properties *props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Midi", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "DSP",
        PW_KEY_NODE_NAME, "brzdekomat", PW_KEY_NODE_DESCRIPTION, "Brzdekomat", PW_KEY_APP_NAME,
        "Brzdekomat", PW_KEY_NODE_GROUP, audiere::kPipewireNodeGroup, nullptr);
    filter_ = pw_filter_new(core_, "brzdekomat", props);
    if (!filter_)
        return false;
    static const pw_filter_events events = [] {
        pw_filter_events e{};
        e.version = PW_VERSION_FILTER_EVENTS;
        e.state_changed = onFilterState;
        e.process = onProcess;
        return e;
    }();
    pw_filter_add_listener(filter_, &filterListener_, &events, this);
    port_ = pw_filter_add_port(
        filter_, PW_DIRECTION_INPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, sizeof(void *),
        pw_properties_new(PW_KEY_FORMAT_DSP, "8 bit raw midi", PW_KEY_PORT_NAME, "input", nullptr),
        nullptr, 0);
    // Parsed on the data thread, with no hop through the loop's.
    platform::AsyncSignalsBlocked blocked;
    return port_ && pw_filter_connect(filter_, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) >= 0;
}

bool PipewireInput::connect() {
    audiere::initialisePipewire();
    // Signals belong to the program's own thread, not to libpipewire's: its
    // thread loop and the context's data loop start here.
    std::optional<platform::AsyncSignalsBlocked> blocked(std::in_place);
    loop_ = pw_thread_loop_new("brzdekomat-midi", nullptr);
    if (!loop_ || pw_thread_loop_start(loop_) != 0)
        return false;
    pw_thread_loop_lock(loop_);
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    core_ = context_ ? pw_context_connect(context_, nullptr, 0) : nullptr;
    blocked.reset();
    if (!core_) {
        pw_thread_loop_unlock(loop_);
        return false;
    }
    static const pw_core_events coreEvents = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = onCoreDone;
        e.error = onCoreError;
        return e;
    }();
    pw_core_add_listener(core_, &coreListener_, &coreEvents, this);
    // A server that takes the connection but never answers is no server.
    bool ok = roundTrip();
    if (ok) {
        static const pw_registry_events registryEvents = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = onGlobal;
            e.global_remove = onGlobalRemove;
            return e;
        }();
        registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
        ok = registry_ != nullptr;
        if (ok)
            pw_registry_add_listener(registry_, &registryListener_, &registryEvents, this);
        ok = ok && addFilter();
    }
    pw_thread_loop_unlock(loop_);
    return ok;
}

PipewireInput::~PipewireInput() {
    if (!loop_)
        return;
    pw_thread_loop_lock(loop_);
    while (!links_.empty())
        unlink(links_.begin()->first);
    if (filter_)
        pw_filter_destroy(filter_);
    if (registry_)
        pw_proxy_destroy(reinterpret_cast<pw_proxy *>(registry_));
    if (core_)
        pw_core_disconnect(core_);
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    if (context_)
        pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
}

std::unique_ptr<MidiConnection> openPipewire(const MidiSink &sink) {
    // Only a server whose socket is there is asked anything.
    if (audiere::firstSocket(audiere::pipewireSocketsFromEnvironment()).empty())
        return nullptr;
    auto input = std::make_unique<PipewireInput>(sink);
    if (!input->connect())
        return nullptr;
    return input;
}

} // namespace

const MidiBackend kPipewireMidi = {"pipewire", openPipewire};

} // namespace platform
