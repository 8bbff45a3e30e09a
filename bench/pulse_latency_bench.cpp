// Key-to-sound latency through sound servers, with the program's default
// settings: the real program in piano mode, 60 key presses; for each, the
// time from writing the key on the terminal to the first sample of its sound
// on the null sink's monitor (an upper bound: the monitor adds its own few
// ms). Paths: OpenAL Soft's wave output (the floor: no server), OpenAL
// Soft's pulse output on a private PulseAudio, the same on a private
// PipeWire's pipewire-pulse, and the program's own PipeWire stream.
// Then the CPU the program and the servers take while piano mode sits idle.
// Beside the program, on each path, a minimal peer (brzdekomat_click_peer)
// that only plays the same click per key: what the library and the server
// allow, for the program's own share of the latency to show.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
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
constexpr int kIdleMs = 5000;

// utime + stime of a process, in clock ticks; 0 when it is gone.
long long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) // state .. cmajflt
        fields >> skip;
    long long utime = 0, stime = 0;
    fields >> utime >> stime;
    return utime + stime;
}

// Per cent of one core each pid took over kIdleMs.
std::vector<double> idleCpu(const std::vector<pid_t> &pids) {
    std::vector<long long> before;
    for (pid_t p : pids)
        before.push_back(cpuTicks(p));
    usleep(kIdleMs * 1000);
    std::vector<double> percent;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK)) * kIdleMs / 1000;
    for (std::size_t i = 0; i < pids.size(); ++i)
        percent.push_back(100.0 * static_cast<double>(cpuTicks(pids[i]) - before[i]) / ticks);
    return percent;
}

pid_t pidFile(const std::filesystem::path &file) {
    pid_t pid = -1;
    std::ifstream(file) >> pid;
    return pid;
}

// OpenAL Soft's wave output, read as it grows: a sample counts as heard
// when a look at the file finds it, less the samples after it in that look,
// as the monitor's chunks count for a server. The writer's stdio hands the
// file whole blocks of 4 KiB (23 ms of mono floats), so a look's last
// sample is timed to the block, and the others back from it at the rate:
// right while the writer keeps pace with the clock, as it does.
class WaveWatcher {
  public:
    explicit WaveWatcher(std::filesystem::path path)
        : path_(std::move(path)), thread_([this] { watch(); }) {}
    ~WaveWatcher() {
        done_ = true;
        thread_.join();
    }
    bool waitForData() {
        for (int waited = 0; waited < 5000 && size() == 0; waited += 10)
            usleep(10000);
        return size() > 0;
    }
    std::size_t size() {
        std::lock_guard lock(m_);
        return samples_.size();
    }
    std::vector<float> since(std::size_t from) {
        std::lock_guard lock(m_);
        if (from >= samples_.size())
            return {};
        return {samples_.begin() + static_cast<std::ptrdiff_t>(from), samples_.end()};
    }
    double renderedMs(std::size_t sample) {
        std::lock_guard lock(m_);
        for (const auto &[end, t] : looks_)
            if (sample < end)
                return t - 1000.0 * static_cast<double>(end - 1 - sample) / kWaveRate;
        return -1;
    }

  private:
    void watch() {
        std::string bytes;
        std::size_t data = std::string::npos;
        std::ifstream in;
        while (!done_) {
            usleep(1000);
            if (!in.is_open()) {
                in.open(path_, std::ios::binary);
                continue;
            }
            char buf[65536];
            in.clear();
            in.read(buf, sizeof buf);
            double now = steadyMs();
            bytes.append(buf, static_cast<std::size_t>(in.gcount()));
            // Mono float32 after the "data" chunk's header.
            if (data == std::string::npos) {
                std::size_t at = bytes.find("data");
                if (at == std::string::npos || bytes.size() < at + 8)
                    continue;
                data = at + 8;
                bytes.erase(0, data);
            }
            std::lock_guard lock(m_);
            std::size_t whole = bytes.size() / sizeof(float);
            if (whole == 0)
                continue;
            std::size_t at = samples_.size();
            samples_.resize(at + whole);
            std::memcpy(samples_.data() + at, bytes.data(), whole * sizeof(float));
            bytes.erase(0, whole * sizeof(float));
            looks_.push_back({samples_.size(), now});
        }
    }

    std::filesystem::path path_;
    std::atomic<bool> done_{false};
    std::mutex m_;
    std::vector<float> samples_;
    std::vector<std::pair<std::size_t, double>> looks_; // end sample, time
    std::thread thread_;
};

// The first sample above the click's threshold after from, as rendered; -1
// when none comes within a second.
template <class Recorder> double heardMs(Recorder &recorder, std::size_t from) {
    for (int waited = 0; waited < 1000; ++waited) {
        std::vector<float> x = recorder.since(from);
        for (std::size_t i = 0; i < x.size(); ++i)
            if (std::fabs(x[i]) > 0.05f)
                return recorder.renderedMs(from + i);
        usleep(1000);
    }
    return -1;
}

// The peer's arguments for an output, with the click at the bench's rate.
std::vector<std::string> peer(const char *output) {
    return {output, std::to_string(kPulseRate)};
}

// Runs piano mode on env, or the peer with peerArgs when given, presses the
// key; servers: pids whose CPU to show.
template <class Recorder>
bool measure(const char *name, const TempDir &dir, Recorder &recorder,
             const std::map<std::string, std::string> &env, std::vector<pid_t> servers,
             const std::vector<std::string> &peerArgs = {}) {
    const bool program = peerArgs.empty();
    Session s(dir.path(), env, false, peerArgs, program ? BRZDEKOMAT_BIN : CLICK_PEER_BIN);
    if (program) {
        if (s.waitFor("    0. Wyjść\n") == std::string::npos)
            return false;
        s.type("1\n");
        if (s.waitFor("Opis poziomu: opis\n") == std::string::npos)
            return false;
    } else if (s.waitFor("ready\n", 0, 10000) == std::string::npos) {
        s.finish(1000);
        std::fprintf(stderr, "%s: the peer is not ready: %s\n", name, s.err().c_str());
        return false;
    }
    // The wave output's file begins when the device opens.
    if (!recorder.waitForData()) {
        std::fprintf(stderr, "%s: nothing is heard\n", name);
        return false;
    }
    usleep(300000);
    std::vector<double> latencies;
    for (int press = 0; press < kPresses; ++press) {
        std::size_t from = recorder.size();
        double sent = steadyMs();
        s.type("a");
        if (double found = heardMs(recorder, from); found >= 0)
            latencies.push_back(found - sent);
        usleep(200000); // the click ends before the next press
    }
    servers.insert(servers.begin(), s.pid());
    std::vector<double> cpu = idleCpu(servers);
    if (program) {
        s.type("\x1b");
        s.waitFor("    0. Wyjść\n", s.out().find("Opis poziomu"));
        s.type("0\n");
    } else
        s.type("q");
    s.finish();
    if (!program && !s.err().empty())
        std::fprintf(stderr, "%s: %s", name, s.err().c_str());
    if (latencies.empty()) {
        std::fprintf(stderr, "%s: no sound heard\n", name);
        return false;
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
        return latencies[std::min(latencies.size() - 1,
                                  static_cast<std::size_t>(q * (latencies.size() - 1) + 0.5))];
    };
    std::printf("%s: heard %zu of %d; key to sound median %.1f ms, p95 %.1f ms, min %.1f, max "
                "%.1f; idle CPU (%% of a core): %s %.1f",
                name, latencies.size(), kPresses, at(0.5), at(0.95), latencies.front(),
                latencies.back(), program ? "program" : "peer", cpu[0]);
    for (std::size_t i = 1; i < cpu.size(); ++i)
        std::printf(", server %zu %.1f", i, cpu[i]);
    std::printf("\n");
    return true;
}

} // namespace

int main() {
    TempDir dir;
    Wav click;
    click.rate = kPulseRate;
    click.samples = tone(1000, 40, kPulseRate, 0.5f);
    writeWav((dir.path() / "click.wav").string(), click);
    dir.write("Keys.tdf", "1 click.wav a 0");
    dir.write("Levels.tdf", "1 P opis");
    dir.write("Confing.tdf", "10 0 7 0 0 0 0 ");
    // The periods the program sets for itself when the user set none.
    dir.write("peer-alsoft.conf", "[general]\nperiod_size = 256\nperiods = 3\n");
    const std::string peerConf = (dir.path() / "peer-alsoft.conf").string();
    bool ok = true;
    {
        // The floor: OpenAL Soft's wave output, one mixing period of 256
        // frames and no server.
        dir.write("wave.conf", "[general]\nsample-type = float32\n" +
                                   waveOutputConfig((dir.path() / "out.wav").string()));
        std::map<std::string, std::string> env = {
            {"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", (dir.path() / "wave.conf").string()}};
        for (bool program : {true, false}) {
            std::filesystem::remove(dir.path() / "out.wav");
            WaveWatcher wave(dir.path() / "out.wav");
            ok &= program ? measure("Wave output, the program", dir, wave, env, {})
                          : measure("Wave output, peer", dir, wave, env, {}, peer("openal"));
        }
    }
    {
        PulseServer server(dir.path());
        if (!server.ok()) {
            std::fprintf(stderr, "%s\n", server.error().c_str());
            return 1;
        }
        MonitorRecorder recorder(server, 2);
        // No OpenAL configuration: the program's own defaults.
        std::map<std::string, std::string> env = {{"ALSOFT_DRIVERS", "pulse"},
                                                  {"PULSE_SERVER", server.address()}};
        ok &= measure("PulseAudio, OpenAL Soft's pulse output", dir, recorder, env, {});
        std::map<std::string, std::string> tuned = env;
        tuned["ALSOFT_CONF"] = peerConf;
        ok &= measure("PulseAudio, peer on OpenAL Soft's pulse output, 256x3 periods", dir,
                      recorder, tuned, {}, peer("openal"));
        ok &= measure("PulseAudio, peer on OpenAL Soft's pulse output, its default periods", dir,
                      recorder, env, {}, peer("openal"));
    }
    PipewireServer server(dir.path());
    if (!server.ok()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    std::vector<pid_t> servers = {pidFile(dir.path() / "pw.pid"),
                                  pidFile(dir.path() / "pw-pulse.pid")};
    {
        MonitorRecorder recorder(server.address(), 2);
        std::map<std::string, std::string> env = {{"ALSOFT_DRIVERS", "pulse"},
                                                  {"PULSE_SERVER", server.address()}};
        ok &= measure("PipeWire, OpenAL Soft's pulse output via pipewire-pulse", dir, recorder, env,
                      servers);
        std::map<std::string, std::string> tuned = env;
        tuned["ALSOFT_CONF"] = peerConf;
        ok &= measure("PipeWire, peer on OpenAL Soft via pipewire-pulse, 256x3 periods", dir,
                      recorder, tuned, servers, peer("openal"));
        ok &= measure("PipeWire, peer on OpenAL Soft via pipewire-pulse, its default periods", dir,
                      recorder, env, servers, peer("openal"));
    }
    {
        // A recorder asking for 2 ms would shrink the graph's quantum below
        // the stream's own: it asks for no less than the stream does.
        MonitorRecorder recorder(server.address(),
                                 2 * audiere::kPipewireQuantum * 1000 / audiere::kPipewireRate);
        ok &= measure("PipeWire, the program's own stream", dir, recorder,
                      server.clientEnv(dir.path()), servers);
        // The same quantum, asked for by the peer's own stream.
        ok &= measure("PipeWire, peer's own stream", dir, recorder, server.clientEnv(dir.path()),
                      servers, peer("pipewire"));
    }
    return ok ? 0 : 1;
}
