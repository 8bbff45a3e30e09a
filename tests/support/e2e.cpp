/*
 * Runs the program under test with its standard input on a pseudo-terminal and its standard output
 * and error on pipes, optionally with the output on the terminal as well. The parent keeps the
 * master side and the read ends. pump polls them, appends what arrives to out_ and err_, and
 * answers the terminal queries that answer() asks for. waitFor and finish both drive pump, so
 * output is drained while the test waits. TempDir gives each test a directory that is removed
 * afterwards, and Studio adds an OpenAL Soft wave-output configuration so that the sound played
 * can be read back from out.wav.
 */
#include "support/e2e.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/process.h"
#include "support/wav.h"

namespace testing_support {

namespace {
// Milliseconds on the steady clock, used only for differences such as deadlines.
long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

Session::Session(const std::filesystem::path &dir, const std::map<std::string, std::string> &env,
                 bool outputOnTerminal, std::vector<std::string> args, std::string program)
    : outputOnTerminal_(outputOnTerminal) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // Taken before the child starts, so terminalBefore() holds the settings the program found and
    // can be compared with what it leaves.
    tcgetattr(slave_, &before_);
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        throw std::runtime_error("pipe failed");
    // A minimal base environment. HOME is the test directory, LANG is C, and ALSOFT_DRIVERS=null
    // sends sound nowhere unless env overrides it.
    std::map<std::string, std::string> full = {{"PATH", "/usr/bin:/bin"},
                                               {"HOME", dir.string()},
                                               {"LANG", "C"},
                                               {"ALSOFT_DRIVERS", "null"}};
    // Entries in env replace base values, and kUnset deletes the variable instead. For example,
    // {"LANG", kUnset} starts the program with no LANG at all.
    for (const auto &[k, v] : env)
        if (v == kUnset)
            full.erase(k);
        else
            full[k] = v;
    // Made before the fork: between fork and exec only async-signal-safe calls.
    const ExecEnvironment environment(full);
    // The pointers point into program and args, which are parameters of this constructor and stay
    // alive until execve copies them.
    std::vector<char *> argv{program.data()};
    argv.reserve(args.size() + 2);
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // A new session with no controlling terminal lets TIOCSCTTY make the pty controlling, so
        // Ctrl-C typed on it raises SIGINT in the program.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, 0);
        dup2(outputOnTerminal ? slave_ : outPipe[1], 1);
        dup2(errPipe[1], 2);
        // After dup2 the originals are closed so the child keeps only descriptors 0, 1 and 2. The
        // pipes then reach EOF once the program and the parent's write ends are gone.
        for (int fd : {master_, slave_, outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            close(fd);
        // Status 127 from a failed chdir or execve is what finish then reports.
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        execve(program.c_str(), argv.data(), environment.envp());
        _exit(127);
    }
    // The parent drops its write ends; otherwise the read ends would never see EOF. slave_ stays
    // open so terminal() can still read the settings after the child exits.
    close(outPipe[1]);
    close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
}

Session::~Session() {
    // Only a session whose status was never collected is killed. After a timeout, finish sets
    // status_ to -2 and has already reaped the child.
    if (pid_ > 0 && status_ == -1) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, outFd_, errFd_})
        if (fd >= 0)
            close(fd);
}

// Loops over partial writes to the master. It stops quietly on an error or a zero-byte write.
void Session::type(const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = write(master_, bytes.data() + done, bytes.size() - done);
        if (w <= 0)
            break;
        done += static_cast<std::size_t>(w);
    }
}

// Each send is timed against one start point with sleep_until, so delays do not add up. With
// {{0,"a"},{100,"b"}}, "b" goes out about 100 ms after the start, however long "a" took. The
// returned times are steady-clock milliseconds.
std::vector<double> Session::typeAt(const std::vector<std::pair<double, std::string>> &keys) {
    using namespace std::chrono;
    auto clockMs = [] {
        return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
    };
    std::vector<double> sent;
    auto start = steady_clock::now();
    for (const auto &[at, bytes] : keys) {
        std::this_thread::sleep_until(
            start + duration_cast<steady_clock::duration>(duration<double, std::milli>(at)));
        sent.push_back(clockMs());
        type(bytes);
    }
    return sent;
}

void Session::terminate() {
    kill(pid_, SIGTERM);
}

void Session::signal(int sig) {
    kill(pid_, sig);
}

void Session::resize(unsigned short rows, unsigned short columns) {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = columns;
    // Setting the size on the master side is what makes the kernel deliver SIGWINCH to the
    // terminal's foreground process group.
    ioctl(master_, TIOCSWINSZ, &ws);
}

// One poll over stdout, stderr and the master. A closed pipe is set to -1, and poll ignores
// negative descriptors.
void Session::pump(int timeoutMs) {
    pollfd fds[3] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}, {master_, POLLIN, 0}};
    if (poll(fds, 3, timeoutMs) <= 0)
        return;
    char buf[4096];
    for (int i = 0; i < 3; ++i) {
        // POLLHUP is accepted too, so a hung-up pipe is read once and its zero-byte read closes
        // it.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
            continue;
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n <= 0) {
            // A closed pipe stays readable; stop watching it.
            if (i == 0) {
                close(outFd_);
                outFd_ = -1;
            } else if (i == 1) {
                close(errFd_);
                errFd_ = -1;
            }
            continue;
        }
        // Master data counts as output only with outputOnTerminal_; otherwise it is the echo, read
        // so the buffer never fills.
        if (i == 0 || (i == 2 && outputOnTerminal_))
            out_.append(buf, n);
        // Scans from answered_ for each "\x1b[c". With Kitty, a query directly after "\x1b[?u"
        // gets "\x1b[?0u\x1b[?62;22c". With Legacy, or when the query stands alone, only
        // "\x1b[?62;22c" is sent. answered_ moves past the query, so each query is answered once.
        if (i == 2 && outputOnTerminal_ && answers_ != Answers::None) {
            // Each device attributes query gets its answer, and a protocol
            // terminal answers the keyboard query before it.
            for (std::size_t q; (q = out_.find("\x1b[c", answered_)) != std::string::npos;) {
                bool keyboard = q >= 4 && out_.compare(q - 4, 4, "\x1b[?u") == 0;
                type(std::string(keyboard && answers_ == Answers::Kitty ? "\x1b[?0u" : "") +
                     "\x1b[?62;22c");
                answered_ = q + 3;
            }
        } else if (i == 1)
            err_.append(buf, n);
        // otherwise the terminal's echo is read only so that it never fills up
    }
}

// Returns as soon as text is already in out_ after from, even if it arrived long ago, which is why
// callers pass from. Otherwise it pumps in slices of at most 50 ms until the deadline or until
// both pipes are closed.
std::size_t Session::waitFor(const std::string &text, std::size_t from, int timeoutMs) {
    long long end = nowMs() + timeoutMs;
    for (;;) {
        std::size_t pos = out_.find(text, from);
        if (pos != std::string::npos)
            return pos;
        long long left = end - nowMs();
        if (left <= 0 || (outFd_ < 0 && errFd_ < 0))
            return std::string::npos;
        pump(static_cast<int>(std::min(left, 50LL)));
    }
}

// Checks for exit with WNOHANG while pumping, so the program never blocks on a full pipe. The
// status is the exit code, or 128 plus the signal number, e.g. 143 for SIGTERM. On timeout the
// program is killed, status_ becomes -2 and -1 is returned.
int Session::finish(int timeoutMs) {
    long long end = nowMs() + timeoutMs;
    while (status_ == -1) {
        int st = 0;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            break;
        }
        if (nowMs() > end) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            status_ = -2;
            return -1;
        }
        pump(20);
    }
    // Drains both pipes to EOF so out() and err() are complete.
    while (outFd_ >= 0 || errFd_ >= 0)
        pump(100);
    // What the program wrote to the terminal before it ended.
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        // The master is read only when output goes to the terminal. 100 ms with nothing to read
        // ends the drain.
        if (!outputOnTerminal_ || poll(&p, 1, 100) <= 0)
            break;
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0)
            break;
        out_.append(buf, n);
    }
    return status_;
}

// Read from slave_, which the parent keeps open, so this works after the program has exited.
termios Session::terminal() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brzdekomat-e2e-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so each TempDir gets a fresh directory.
    path_ = mkdtemp(tmpl.data());
}

TempDir::~TempDir() {
    std::filesystem::remove_all(path_);
}

// Written in binary mode, so the content reaches the file byte for byte. An existing file is
// replaced.
void TempDir::write(const std::string &name, const std::string &content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
}

std::string slurp(const std::filesystem::path &file) {
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string TempDir::read(const std::string &name) const {
    return slurp(path_ / name);
}

// The configuration points OpenAL Soft's wave output at out.wav in this directory; env() makes the
// program read it.
Studio::Studio() {
    write("alsoft.conf", waveOutputConfig((path() / "out.wav").string()));
}

void Studio::sound(const std::string &name, std::vector<float> samples) const {
    Wav w;
    w.rate = kWaveRate;
    w.samples = std::move(samples);
    if (!writeWav((path() / name).string(), w))
        throw std::runtime_error("cannot write " + name);
}

std::map<std::string, std::string> Studio::env() const {
    // Overrides the base ALSOFT_DRIVERS=null that Session sets.
    return {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", (path() / "alsoft.conf").string()}};
}

// Read back as mono; an unreadable or missing file gives an empty vector.
std::vector<float> Studio::captured() const {
    auto w = readWav((path() / "out.wav").string());
    return w ? w->mono() : std::vector<float>{};
}

} // namespace testing_support
