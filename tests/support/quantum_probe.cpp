// Prints the quantum a PipeWire graph runs at, a line each time it changes:
// a silent playback stream that asks for no latency of its own, so the
// frames each of its buffers is asked for are the graph's quantum. Runs on
// the server of XDG_RUNTIME_DIR until it is killed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

namespace {

constexpr std::uint32_t kStride = 2 * sizeof(float);

struct Probe {
    pw_main_loop *loop = nullptr;
    pw_stream *stream = nullptr;
    std::uint64_t last = 0;
};

void onProcess(void *data) {
    auto *probe = static_cast<Probe *>(data);
    pw_buffer *b = pw_stream_dequeue_buffer(probe->stream);
    if (b == nullptr)
        return;
    spa_data &d = b->buffer->datas[0];
    std::uint32_t frames = d.maxsize / kStride;
    if (b->requested > 0)
        frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(b->requested, frames));
    if (d.data != nullptr)
        std::memset(d.data, 0, std::size_t{frames} * kStride);
    d.chunk->offset = 0;
    d.chunk->stride = kStride;
    d.chunk->size = frames * kStride;
    if (b->requested != probe->last) {
        probe->last = b->requested;
        std::printf("%llu\n", static_cast<unsigned long long>(b->requested));
        std::fflush(stdout);
    }
    pw_stream_queue_buffer(probe->stream, b);
}

const pw_stream_events kEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.process = onProcess;
    return e;
}();

} // namespace

int main(int argc, char **argv) {
    pw_init(&argc, &argv);
    Probe probe;
    probe.loop = pw_main_loop_new(nullptr);
    probe.stream =
        pw_stream_new_simple(pw_main_loop_get_loop(probe.loop), "brzdekomat-quantum-probe",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                               "Playback", PW_KEY_MEDIA_ROLE, "Music", nullptr),
                             &kEvents, &probe);
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.channels = 2;
    info.rate = 48000;
    const spa_pod *params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    if (pw_stream_connect(
            probe.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
            params, 1) < 0) {
        std::fprintf(stderr, "quantum probe: cannot connect\n");
        return 1;
    }
    pw_main_loop_run(probe.loop);
    return 0;
}
