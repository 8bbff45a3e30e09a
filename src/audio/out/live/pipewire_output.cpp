#include "audio/out/live/pipewire_output.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include "audio/out/live/pipewire_env.h"
#include "audio/out/live/thread_priority.h"
#include "sys/mix_gate.h"
#include "sys/signals.h"

namespace audiere {
namespace {

// How long a server may take to answer a round trip.
constexpr std::int64_t kAnswerNs = 1000LL * 1000 * 1000;

class PipewireStream : public PipewireOutput {
  public:
    ~PipewireStream() override;
    bool connect(PipewireFailure &failure);
    bool play(MixFrames mix, PipewireFailure &failure) override;
    bool running() override { return cycles_.load() >= 2; }

  private:
    int connectStream();
    bool roundTrip(PipewireFailure &failure);
    static void onProcess(void *data);
    static void onCoreDone(void *data, uint32_t id, int seq);
    static void onCoreError(void *data, uint32_t id, int seq, int res, const char *message);

    MixFrames mix_;
    pw_thread_loop *loop_ = nullptr;
    pw_context *context_ = nullptr;
    pw_core *core_ = nullptr;
    pw_stream *stream_ = nullptr;
    spa_hook coreListener_{};
    spa_hook streamListener_{};
    int syncSeq_ = -1;
    bool answered_ = false; // under the loop's lock, as are the three below
    bool gone_ = false;
    int error_ = 0;       // the last error the server sent, a negative errno
    std::string message_; // and its words
    std::atomic<long> cycles_{0};
};

// The stream's thread gets real-time priority where the system grants it,
// as OpenAL Soft's mixer does with rt-prio: a busy core must not make it
// miss a quantum.
void PipewireStream::onProcess(void *data) {
    auto *self = static_cast<PipewireStream *>(data);
    if (self->cycles_.load() == 0)
        raiseCallingThread(kPipewireRealtimePriority);
    pw_buffer *b = pw_stream_dequeue_buffer(self->stream_);
    if (!b)
        return;
    spa_data &d = b->buffer->datas[0];
    constexpr std::uint32_t stride = 2 * sizeof(float);
    std::uint32_t frames = d.data ? d.maxsize / stride : 0;
    if (b->requested > 0)
        frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, b->requested));
    if (frames > 0) {
        // A note-on the MIDI node takes in this cycle is played before the
        // mix: the cycle is known by its start on the driver's clock.
        pw_time time{};
        if (pw_stream_get_time_n(self->stream_, &time, sizeof time) == 0)
            platform::mixGate().awaitMidi(static_cast<std::uint64_t>(time.now));
        self->mix_(static_cast<float *>(d.data), static_cast<int>(frames));
    }
    d.chunk->offset = 0;
    d.chunk->stride = stride;
    d.chunk->size = frames * stride;
    pw_stream_queue_buffer(self->stream_, b);
    self->cycles_.fetch_add(1);
}

void PipewireStream::onCoreDone(void *data, uint32_t id, int seq) {
    auto *self = static_cast<PipewireStream *>(data);
    if (id == PW_ID_CORE && seq == self->syncSeq_) {
        self->answered_ = true;
        pw_thread_loop_signal(self->loop_, false);
    }
}

// The server went away (EPIPE) or refused us or the stream: nothing is
// mixed from now on, and no one waits for an answer any more.
void PipewireStream::onCoreError(void *data, uint32_t id, int, int res, const char *message) {
    auto *self = static_cast<PipewireStream *>(data);
    self->error_ = res;
    self->message_ = message ? message : "";
    if (id == PW_ID_CORE)
        self->gone_ = true;
    pw_thread_loop_signal(self->loop_, false);
}

// 0, or the negative errno of the step that failed.
int PipewireStream::connectStream() {
    std::string latency = std::to_string(kPipewireQuantum) + "/" + std::to_string(kPipewireRate);
    pw_properties *props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                             "Playback", PW_KEY_MEDIA_ROLE, "Game", PW_KEY_APP_NAME,
                                             "Brzdekomat", PW_KEY_NODE_LATENCY, latency.c_str(),
                                             PW_KEY_NODE_GROUP, kPipewireNodeGroup, nullptr);
    stream_ = pw_stream_new(core_, "Brzdekomat", props);
    if (!stream_)
        return -errno;
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.process = onProcess;
        return e;
    }();
    pw_stream_add_listener(stream_, &streamListener_, &events, this);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = kPipewireRate;
    info.channels = 2;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod *params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    // The mixer runs on the stream's real-time thread: no hop through the
    // thread loop, which would add a period.
    auto flags = static_cast<pw_stream_flags>(
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    return pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1);
}

// Waits for the server's answer to a sync; false with the failure when it
// refused something or did not answer. Called with the loop locked.
bool PipewireStream::roundTrip(PipewireFailure &failure) {
    answered_ = false;
    error_ = 0;
    syncSeq_ = pw_core_sync(core_, PW_ID_CORE, 0);
    timespec until{};
    pw_thread_loop_get_time(loop_, &until, kAnswerNs);
    while (!answered_ && !gone_ && error_ == 0)
        if (pw_thread_loop_timed_wait_full(loop_, &until) != 0)
            break;
    if (gone_ || error_ != 0) {
        failure = {gone_ ? PipewireFailure::Step::Gone : PipewireFailure::Step::Stream,
                   -error_,
                   message_,
                   {}};
        return false;
    }
    if (!answered_) {
        failure = {PipewireFailure::Step::NoAnswer, 0, {}, {}};
        return false;
    }
    return true;
}

bool PipewireStream::connect(PipewireFailure &failure) {
    // The thread loop's thread, and the context's data loop that runs the
    // stream in real time, start here.
    std::optional<platform::AsyncSignalsBlocked> blocked(std::in_place);
    initialisePipewire();
    loop_ = pw_thread_loop_new("brzdekomat-pw", nullptr);
    if (!loop_ || pw_thread_loop_start(loop_) != 0) {
        failure = {PipewireFailure::Step::Thread, errno, {}, {}};
        return false;
    }
    pw_thread_loop_lock(loop_);
    errno = 0;
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (!context_) {
        failure = {PipewireFailure::Step::Context, errno, {}, {}};
        pw_thread_loop_unlock(loop_);
        return false;
    }
    core_ = pw_context_connect(context_, nullptr, 0);
    if (!core_) {
        failure = {PipewireFailure::Step::Connect, errno, {}, {}};
        pw_thread_loop_unlock(loop_);
        return false;
    }
    blocked.reset(); // the answer is waited for with the signals as they were
    static const pw_core_events coreEvents = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = onCoreDone;
        e.error = onCoreError;
        return e;
    }();
    pw_core_add_listener(core_, &coreListener_, &coreEvents, this);
    // A server that accepts the socket but never answers is no server.
    bool ok = roundTrip(failure);
    pw_thread_loop_unlock(loop_);
    return ok;
}

bool PipewireStream::play(MixFrames mix, PipewireFailure &failure) {
    pw_thread_loop_lock(loop_);
    mix_ = std::move(mix);
    int res = 0;
    {
        platform::AsyncSignalsBlocked blocked; // whatever the stream starts
        res = connectStream();
    }
    if (res < 0)
        failure = {PipewireFailure::Step::Stream, -res, {}, {}};
    const bool ok = res >= 0 && roundTrip(failure);
    pw_thread_loop_unlock(loop_);
    return ok;
}

PipewireStream::~PipewireStream() {
    if (!loop_)
        return;
    pw_thread_loop_lock(loop_);
    // Destroying the stream leaves the graph: the server's quantum is its own again.
    if (stream_)
        pw_stream_destroy(stream_);
    if (core_)
        pw_core_disconnect(core_);
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    if (context_)
        pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
}

} // namespace

std::unique_ptr<PipewireOutput> connectPipewire(PipewireFailure &failure) {
    const std::string socket = firstSocket(pipewireSocketsFromEnvironment());
    if (socket.empty()) {
        failure = {PipewireFailure::Step::NoSocket, 0, {}, {}};
        return nullptr;
    }
    auto stream = std::make_unique<PipewireStream>();
    if (!stream->connect(failure)) {
        failure.socket = socket;
        return nullptr;
    }
    return stream;
}

namespace {

struct Connected : Output {
    std::unique_ptr<PipewireOutput> stream;
};

std::unique_ptr<Output> open(std::string &why) {
    PipewireFailure failure;
    auto output = std::make_unique<Connected>();
    output->stream = connectPipewire(failure);
    if (!output->stream) {
        why = pipewireNoOutput(failure, pipewireSocketsFromEnvironment());
        return nullptr;
    }
    return output;
}

bool start(Output &output, ALCdevice *, const MixFrames &mix, std::string &why) {
    PipewireFailure failure;
    if (static_cast<Connected &>(output).stream->play(mix, failure))
        return true;
    why = pipewireNoOutput(failure, pipewireSocketsFromEnvironment());
    return false;
}

bool running(Output &output) {
    return static_cast<Connected &>(output).stream->running();
}

} // namespace

const OutputOps kPipewireOutput = {"pipewire", kPipewireRate, open, start, running};

} // namespace audiere
