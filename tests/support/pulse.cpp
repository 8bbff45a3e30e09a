/*
 * Runs a private pulseaudio daemon and records its null sink's monitor through parec. PulseServer
 * writes a startup script that makes sink brz and a unix socket under dir, starts the daemon with
 * a fixed environment, and polls for the socket. MonitorRecorder starts parec with its stdout on a
 * pipe, plus a reader thread that turns the bytes into floats and stamps each read with
 * steadyMs(). The query methods share samples_, chunks_ and pending_ with that thread under m_.
 * stop() waits for samples still due, ends parec and joins the thread, and recordMonitor retries
 * recorders that get no data.
 */
#include "support/pulse.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/process.h"
#include "support/wav.h"

namespace testing_support {

// Fractional milliseconds on the steady clock, the same scale RunQueueWitness samples on.
double steadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

PulseServer::PulseServer(const std::filesystem::path &dir) {
    const char *binary = "/usr/bin/pulseaudio";
    // Without the binary, child_ stays null, so ok() is false.
    if (access(binary, X_OK) != 0) {
        error_ = "no /usr/bin/pulseaudio: install the packages pulseaudio and pulseaudio-utils "
                 "(tools/install-deps)";
        return;
    }
    std::filesystem::path run = dir / "pulse-run", home = dir / "pulse-home";
    std::filesystem::create_directories(run);
    std::filesystem::create_directories(home);
    // Replaces the directory's permissions with owner-only access (0700).
    std::filesystem::permissions(run, std::filesystem::perms::owner_all);
    socket_ = run / "native";
    std::filesystem::path script = dir / "pulse.pa";
    // The sink's rate is kPulseRate, the rate parec records at and the rate every
    // sample-to-milliseconds conversion below uses. Anonymous authentication spares clients a
    // cookie.
    std::ofstream(script) << "load-module module-null-sink sink_name=brz rate=" << kPulseRate
                          << " channels=2 norewinds=1\n"
                          << "set-default-sink brz\n"
                          << "load-module module-native-protocol-unix auth-anonymous=1 socket="
                          << socket_.string() << "\n";
    // Runs as root too (as in CI): a per-user daemon that only warns then.
    std::map<std::string, std::string> env = {{"PATH", "/usr/bin:/bin"},
                                              {"HOME", home.string()},
                                              {"XDG_RUNTIME_DIR", run.string()},
                                              {"PULSE_RUNTIME_PATH", run.string()},
                                              {"XDG_CONFIG_HOME", (home / ".config").string()}};
    child_ = startServer({binary, "--system=no", "-n", "--daemonize=no", "--exit-idle-time=-1",
                          "--disallow-exit", "--use-pid-file=no", "--realtime=yes",
                          "--high-priority=yes", "--disallow-module-loading", "--log-target=stderr",
                          "-F", script.string()},
                         env, -1, (dir / "pulse.log").string());
    // The socket is polled every 20 ms for up to 10 s (500 tries), and a daemon that exits stops
    // the wait at once. On failure its log becomes error_, and child_.reset() kills and reaps it,
    // making ok() false.
    for (int waited = 0; waited < 10000; waited += 20) {
        struct stat st {};
        if (stat(socket_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            return;
        if (child_->exited())
            break;
        usleep(20000);
    }
    std::ifstream log(dir / "pulse.log");
    error_ = "pulseaudio did not start: " +
             std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    child_.reset();
}

// stop() falls back to SIGKILL if SIGTERM has not ended it within 3 s.
PulseServer::~PulseServer() {
    if (child_)
        child_->stop(SIGTERM, 3000);
}

// The reset makes ok() false and leaves the destructor nothing to stop.
void PulseServer::kill() {
    if (child_)
        child_->stop(SIGKILL, 3000);
    child_.reset();
}

std::map<std::string, std::string> PulseServer::clientEnv(const std::filesystem::path &dir) const {
    // The program's own default periods, with the mixer at real-time priority
    // where the system allows it (as root, in CI): on a busy machine a
    // starved mixer catches up in bursts, and a sound started meanwhile lands
    // early by as much as it was behind. (The wave output never raises its
    // thread, whatever the configuration says.)
    std::ofstream(dir / "alsoft.conf") << "[general]\nperiod_size = 256\nperiods = 3\n"
                                       << "rt-prio = 1\n";
    // ALSOFT_CONF names the file just written; ALSOFT_DRIVERS restricts OpenAL Soft to its pulse
    // output.
    return {{"ALSOFT_DRIVERS", "pulse"},
            {"PULSE_SERVER", address()},
            {"ALSOFT_CONF", (dir / "alsoft.conf").string()}};
}

// A server that did not start yields an empty address, so no parec starts and ok() is false.
MonitorRecorder::MonitorRecorder(const PulseServer &server, int latencyMs)
    : MonitorRecorder(server.ok() ? server.address() : std::string(), latencyMs) {}

MonitorRecorder::MonitorRecorder(const std::string &address, int latencyMs) {
    int p[2];
    // Any failure leaves child_ null, fd_ at -1 and no thread, so stop() has only done_ to set.
    // The checks short-circuit, so no pipe is made when they fail.
    if (address.empty() || access("/usr/bin/parec", X_OK) != 0 || pipe2(p, O_CLOEXEC) != 0)
        return;
    child_ =
        startServer({"/usr/bin/parec", "--server=" + address, "--device=brz.monitor", "--raw",
                     "--format=float32le", "--channels=1", "--rate=" + std::to_string(kPulseRate),
                     "--latency-msec=" + std::to_string(latencyMs)},
                    {{"PATH", "/usr/bin:/bin"}, {"HOME", "/nonexistent"}}, p[1]);
    // Closing the parent's write end lets pump() see end of file once parec exits.
    close(p[1]);
    fd_ = p[0];
    // The thread starts last, after fd_ is set, because it reads fd_.
    reader_ = std::thread([this] { pump(); });
}

// Polls in 50 ms slices so done_ is checked while idle, and ends on end of file or a read error. A
// read need not end on a float boundary: 10 bytes make 2 samples, and 2 bytes wait in pending_ for
// the next read. Each chunk stores the cumulative sample count and the time taken before locking,
// so waiting for the lock does not skew it.
void MonitorRecorder::pump() {
    char buf[8192];
    for (;;) {
        pollfd f = {fd_, POLLIN, 0};
        if (poll(&f, 1, 50) <= 0) {
            if (done_)
                return;
            continue;
        }
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0)
            return;
        double t = steadyMs();
        std::lock_guard lock(m_);
        pending_.append(buf, static_cast<std::size_t>(n));
        std::size_t whole = pending_.size() / sizeof(float);
        std::size_t at = samples_.size();
        samples_.resize(at + whole);
        std::memcpy(samples_.data() + at, pending_.data(), whole * sizeof(float));
        pending_.erase(0, whole * sizeof(float));
        chunks_.push_back({samples_.size(), t});
    }
}

bool MonitorRecorder::waitForData(int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (size() > 0)
            return true;
        usleep(10000);
    }
    return false;
}

// Example: a first arrival at 1000 ms and a stop at 3000 ms want 2 s × 48000 = 96000 samples; with
// 90000 after up to 3 s of waiting, missingMs_ = 6000 × 1000 / 48000 = 125. With nothing recorded,
// arrivalMs(0) is -1 and want is 0.
std::vector<float> MonitorRecorder::stop() {
    if (child_) {
        // What is still on its way: the monitor runs at the sink's pace, so
        // wait until the recording is as long as the time since it began.
        double first = arrivalMs(0), stopAt = steadyMs();
        double want = first > 0 ? (stopAt - first) * kPulseRate / 1000 : 0;
        for (int waited = 0; waited < 3000 && static_cast<double>(size()) < want; waited += 10)
            usleep(10000);
        missingMs_ = std::max(0.0, (want - static_cast<double>(size())) * 1000 / kPulseRate);
        child_->stop(SIGTERM, 2000);
        child_.reset();
    }
    done_ = true;
    if (reader_.joinable())
        reader_.join();
    // The descriptor is closed only after the join, so the thread never reads a closed or reused
    // descriptor. A second call only sets done_ and returns the copy.
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    std::lock_guard lock(m_);
    return samples_;
}

MonitorRecorder::~MonitorRecorder() {
    stop();
}

std::size_t MonitorRecorder::size() {
    std::lock_guard lock(m_);
    return samples_.size();
}

// Chunks are ordered by end, so the first end above sample holds it: with (100, t1), (250, t2),
// sample 120 gives t2.
double MonitorRecorder::arrivalMs(std::size_t sample) {
    std::lock_guard lock(m_);
    for (const auto &[end, t] : chunks_)
        if (sample < end)
            return t;
    return -1;
}

// With a chunk ending at 250 that arrived at 500 ms, sample 249 gives 500, and sample 154 gives
// 500 − 1000 × 95 / 48000 ≈ 498.02.
double MonitorRecorder::renderedMs(std::size_t sample) {
    std::lock_guard lock(m_);
    for (const auto &[end, t] : chunks_)
        if (sample < end)
            return t - 1000.0 * static_cast<double>(end - 1 - sample) / kPulseRate;
    return -1;
}

// Each chunk places sample 0 at its arrival less the duration of everything up to its end; the
// earliest such time comes from the chunk delayed least. End 48000 arriving at 1200 gives 200, and
// end 96000 arriving at 2250 gives 250, so zero is 200 and sample 24000 gives 700.
double MonitorRecorder::sinkClockMs(std::size_t sample) {
    std::lock_guard lock(m_);
    double zero = -1;
    for (const auto &[end, t] : chunks_) {
        double at = t - 1000.0 * static_cast<double>(end) / kPulseRate;
        if (zero < 0 || at < zero)
            zero = at;
    }
    return zero < 0 ? -1 : zero + 1000.0 * static_cast<double>(sample) / kPulseRate;
}

// The copy is made under the lock because the reader thread may be reallocating samples_.
std::vector<float> MonitorRecorder::since(std::size_t from) {
    std::lock_guard lock(m_);
    if (from >= samples_.size())
        return {};
    return std::vector<float>(samples_.begin() + static_cast<std::ptrdiff_t>(from), samples_.end());
}

// Each failed recorder is destroyed, stopping parec and joining its thread, before the next
// starts; a parec that cannot start at all is not retried.
std::unique_ptr<MonitorRecorder> recordMonitor(const std::string &address, int latencyMs,
                                               std::string &why) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto recorder = std::make_unique<MonitorRecorder>(address, latencyMs);
        if (!recorder->ok()) {
            why = "parec did not start (package pulseaudio-utils)";
            return nullptr;
        }
        if (recorder->waitForData(3000))
            return recorder;
        std::printf("The sink's monitor sent parec nothing in 3 s; parec is started anew.\n");
    }
    why = "the monitor sends nothing";
    return nullptr;
}

} // namespace testing_support
