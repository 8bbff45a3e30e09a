// Note-on to sound through PipeWire, beside key press to sound, in one run
// of the real program in piano mode on its own PipeWire stream: a keyboard
// of the bench's own (a MIDI node in this process, which the program links
// itself to as to any) and the terminal take turns, 60 presses each, and
// every press is timed from the moment the bench decides to make it to the
// first sample of its click on the null sink's monitor (an upper bound: the
// monitor adds its own few ms). A note-on goes out in the keyboard's next
// cycle, as a keyboard's message reaches the graph through the MIDI bridge,
// so its wait for that cycle is part of its latency. Several runs, each a
// fresh program; the medians of their p50 and p95 are reported.
//   brzdekomat_midi_latency_bench [--runs N]
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <pipewire/filter.h>
#include <pipewire/pipewire.h>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <spa/control/control.h>
#include <spa/pod/builder.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio/out/live/pipewire_output.h"
#include "support/e2e.h"
#include "support/pipewire.h"
#include "support/pulse.h"
#include "support/wav.h"

using namespace testing_support;

namespace {

constexpr int kPresses = 60;
constexpr int kNote = 60;

// A MIDI keyboard in this process: a PipeWire filter node with one output
// port of raw MIDI. press() asks for a note-on; the node's next cycle sends
// it (and the note-off of the one before).
class Keyboard {
  public:
    explicit Keyboard(const std::map<std::string, std::string> &env) {
        for (const auto &[k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        pw_init(nullptr, nullptr);
        loop_ = pw_thread_loop_new("bench-keyboard", nullptr);
        pw_thread_loop_start(loop_);
        pw_thread_loop_lock(loop_);
        filter_ =
            pw_filter_new_simple(pw_thread_loop_get_loop(loop_), "bench-keyboard",
                                 pw_properties_new(PW_KEY_MEDIA_TYPE, "Midi", PW_KEY_MEDIA_CATEGORY,
                                                   "Playback", PW_KEY_MEDIA_ROLE, "DSP", nullptr),
                                 &kEvents, this);
        port_ = pw_filter_add_port(filter_, PW_DIRECTION_OUTPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS,
                                   sizeof(void *),
                                   pw_properties_new(PW_KEY_FORMAT_DSP, "8 bit raw midi",
                                                     PW_KEY_PORT_NAME, "output", nullptr),
                                   nullptr, 0);
        ok_ = pw_filter_connect(filter_, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) >= 0;
        pw_thread_loop_unlock(loop_);
    }
    ~Keyboard() {
        pw_thread_loop_lock(loop_);
        pw_filter_destroy(filter_);
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_stop(loop_);
        pw_thread_loop_destroy(loop_);
    }
    bool ok() const { return ok_; }
    void press() { pending_.store(true); }
    // When the last note-on went out: the steady clock at its cycle's process.
    double sentMs() const { return sent_.load(); }

  private:
    static void onProcess(void *data, spa_io_position *) {
        auto *self = static_cast<Keyboard *>(data);
        if (!self->raised_) {
            // As the program's own MIDI node: a late keyboard is no
            // measure of the program.
            sched_param p{};
            p.sched_priority = audiere::kPipewireRealtimePriority;
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
            self->raised_ = true;
        }
        pw_buffer *b = pw_filter_dequeue_buffer(self->port_);
        if (!b)
            return;
        spa_data &d = b->buffer->datas[0];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, d.data, d.maxsize);
        spa_pod_frame frame{};
        spa_pod_builder_push_sequence(&builder, &frame, 0);
        if (self->pending_.exchange(false)) {
            const std::uint8_t off[3] = {0x80, kNote, 0}, on[3] = {0x90, kNote, 127};
            spa_pod_builder_control(&builder, 0, SPA_CONTROL_Midi);
            spa_pod_builder_bytes(&builder, off, 3);
            spa_pod_builder_control(&builder, 0, SPA_CONTROL_Midi);
            spa_pod_builder_bytes(&builder, on, 3);
            self->sent_.store(steadyMs());
        }
        spa_pod_builder_pop(&builder, &frame);
        d.chunk->offset = 0;
        d.chunk->stride = 1;
        d.chunk->size = builder.state.offset;
        pw_filter_queue_buffer(self->port_, b);
    }
    static constexpr pw_filter_events kEvents = [] {
        pw_filter_events e{};
        e.version = PW_VERSION_FILTER_EVENTS;
        e.process = onProcess;
        return e;
    }();

    pw_thread_loop *loop_ = nullptr;
    pw_filter *filter_ = nullptr;
    void *port_ = nullptr;
    bool ok_ = false;
    bool raised_ = false; // the data thread's
    std::atomic<bool> pending_{false};
    std::atomic<double> sent_{0};
};

// The first sample above the click's threshold after from, as rendered; -1
// when none comes within a second.
double heardMs(MonitorRecorder &recorder, std::size_t from) {
    for (int waited = 0; waited < 1000; ++waited) {
        std::vector<float> x = recorder.since(from);
        for (std::size_t i = 0; i < x.size(); ++i)
            if (std::fabs(x[i]) > 0.05f)
                return recorder.renderedMs(from + i);
        usleep(1000);
    }
    return -1;
}

struct Figures {
    double p50 = 0, p95 = 0;
    std::size_t heard = 0;
};

Figures figures(std::vector<double> v) {
    Figures f;
    f.heard = v.size();
    if (v.empty())
        return f;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
        return v[std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1) + 0.5))];
    };
    f.p50 = at(0.5);
    f.p95 = at(0.95);
    return f;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One run: the program in piano mode, the keyboard linked, presses taking
// turns. Latencies from the decision to press; for MIDI also from the cycle
// that sent the note-on.
bool run(const TempDir &dir, const PipewireServer &server, Keyboard &keyboard,
         std::vector<double> &keys, std::vector<double> &midi, std::vector<double> &fromCycle) {
    MonitorRecorder recorder(server.address(),
                             2 * audiere::kPipewireQuantum * 1000 / audiere::kPipewireRate);
    Session s(dir.path(), server.clientEnv(dir.path()));
    if (s.waitFor("    0. Wyjść\n") == std::string::npos)
        return false;
    s.type("1\n");
    if (s.waitFor("Klawiatura MIDI: ", 0, 10000) == std::string::npos ||
        s.waitFor("Opis poziomu: opis\n", s.out().find("Klawiatura MIDI: ")) == std::string::npos) {
        std::fprintf(stderr, "the program did not link the keyboard: %s\n", s.out().c_str());
        return false;
    }
    if (!recorder.waitForData()) {
        std::fprintf(stderr, "nothing is heard\n");
        return false;
    }
    usleep(300000);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> jitter(0, 5000); // us: any phase of the quantum
    for (int press = 0; press < 2 * kPresses; ++press) {
        const bool key = press % 2 == 0;
        const std::size_t from = recorder.size();
        const double decided = steadyMs();
        if (key)
            s.type("a");
        else
            keyboard.press();
        if (double found = heardMs(recorder, from); found >= 0) {
            (key ? keys : midi).push_back(found - decided);
            if (!key)
                fromCycle.push_back(found - keyboard.sentMs());
        }
        usleep(200000 + jitter(random)); // the click ends before the next press
    }
    s.type("\x1b");
    s.waitFor("    0. Wyjść\n", s.out().find("Opis poziomu"));
    s.type("0\n");
    return s.finish() == 0;
}

} // namespace

int main(int argc, char **argv) {
    int runs = 5;
    if (argc == 3 && std::strcmp(argv[1], "--runs") == 0)
        runs = std::max(1, std::atoi(argv[2]));
    TempDir dir;
    Wav click;
    click.rate = kPulseRate;
    click.samples = tone(1000, 40, kPulseRate, 0.5f);
    writeWav((dir.path() / "click.wav").string(), click);
    dir.write("Keys.tdf", "1 click.wav a 0");
    dir.write("Levels.tdf", "1 P opis");
    dir.write("Confing.tdf", "10 0 7 0 0 0 0 ");
    dir.write("Bank.tdf",
              "instrument Klik 0 bez\ndzwiek click.wav " + std::to_string(kNote) + " Klik -\n");
    PipewireServer server(dir.path());
    if (!server.ok()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    Keyboard keyboard(server.clientEnv(dir.path()));
    if (!keyboard.ok()) {
        std::fprintf(stderr, "the keyboard's node did not connect\n");
        return 1;
    }
    std::vector<double> p50k, p95k, p50m, p95m, p50c, p95c;
    for (int r = 0; r < runs; ++r) {
        std::vector<double> keys, midi, fromCycle;
        if (!run(dir, server, keyboard, keys, midi, fromCycle))
            return 1;
        const Figures k = figures(keys), m = figures(midi), c = figures(fromCycle);
        std::printf("run %d: keys p50 %.1f ms, p95 %.1f ms (heard %zu of %d); MIDI p50 %.1f ms, "
                    "p95 %.1f ms (heard %zu of %d); MIDI from its cycle p50 %.1f, p95 %.1f\n",
                    r + 1, k.p50, k.p95, k.heard, kPresses, m.p50, m.p95, m.heard, kPresses, c.p50,
                    c.p95);
        p50k.push_back(k.p50);
        p95k.push_back(k.p95);
        p50m.push_back(m.p50);
        p95m.push_back(m.p95);
        p50c.push_back(c.p50);
        p95c.push_back(c.p95);
    }
    std::printf("median of %d runs: keys p50 %.1f ms, p95 %.1f ms; MIDI p50 %.1f ms, p95 %.1f ms; "
                "MIDI from its cycle p50 %.1f ms, p95 %.1f ms\n",
                runs, median(p50k), median(p95k), median(p50m), median(p95m), median(p50c),
                median(p95c));
    return 0;
}
