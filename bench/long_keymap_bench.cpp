// Start-up and piano mode with a long key map over ten sound files: the real
// program on a pseudo-terminal (80 x 24, UTF-8, OpenAL Soft's null output),
// as a user at a terminal meets it. For each key map size: the time from the
// start to the main menu, the time from typing 1 to the piano screen, and the
// program's peak memory (ru_maxrss of wait4). Medians of several runs; given
// several programs, they take turns, so that each is measured on the same
// machine in the same run.
//
//   brzdekomat_long_keymap_bench [--runs N] [--entries N]... [--program PATH]...
//
// Defaults: 5 runs; 1000, 100000 and 1000000 entries; the program built
// beside this benchmark.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/e2e.h"
#include "support/wav.h"

namespace {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

constexpr int kFiles = 10;
constexpr int kStepTimeoutMs = 900000;

// Keys.tdf of n entries over kFiles files, ten levels, the files themselves.
void writeKeyMap(const std::filesystem::path &dir, int n) {
    for (int f = 0; f < kFiles; ++f) {
        testing_support::Wav w;
        w.samples = testing_support::tone(220.0 * (1 + f / 12.0), 250);
        testing_support::writeWav((dir / ("s" + std::to_string(f) + ".wav")).string(), w);
    }
    std::ofstream keys(dir / "Keys.tdf");
    keys << n << "\n";
    for (int i = 0; i < n; ++i)
        keys << "s" << i % kFiles << ".wav " << static_cast<char>('a' + i % 26) << " "
             << (i / 26) % 10 << "\n";
    std::ofstream levels(dir / "Levels.tdf");
    levels << "10\n";
    for (int l = 1; l <= 10; ++l)
        levels << "Poziom_" << l << " Dzwieki_" << l << "\n";
    std::ofstream(dir / "Confing.tdf") << "5 0 7 0 0 0 0 \n";
}

// The program on a pseudo-terminal that answers its attribute queries as a
// terminal does, read as fast as it writes.
class Terminal {
  public:
    Terminal(const std::string &program, const std::filesystem::path &dir) {
        winsize ws{};
        ws.ws_row = 24;
        ws.ws_col = 80;
        pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            std::string home = "HOME=" + dir.string();
            char *env[] = {const_cast<char *>("PATH=/usr/bin:/bin"),
                           home.data(),
                           const_cast<char *>("LC_ALL=C.UTF-8"),
                           const_cast<char *>("TERM=xterm-256color"),
                           const_cast<char *>("ALSOFT_DRIVERS=null"),
                           nullptr};
            char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
            execve(program.c_str(), argv, env);
            _exit(127);
        }
    }
    ~Terminal() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(fd_);
    }
    bool started() const { return pid_ > 0; }

    void type(const std::string &s) {
        if (write(fd_, s.data(), s.size()) != static_cast<ssize_t>(s.size()))
            std::perror("write");
    }
    // Reads until text has come; false on the end of output or the timeout.
    bool waitFor(const std::string &text) {
        const double end = nowMs() + kStepTimeoutMs;
        std::vector<char> buf(1 << 16);
        while (nowMs() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            ssize_t n = read(fd_, buf.data(), buf.size());
            if (n <= 0)
                return false; // EIO once the program has closed the terminal
            std::string window = tail_ + std::string(buf.data(), static_cast<std::size_t>(n));
            answerQueries(window);
            bool found = endsIn(window, text);
            tail_ = window.substr(window.size() - std::min<std::size_t>(window.size(), 16));
            if (found) {
                tail_.clear();
                return true;
            }
        }
        return false;
    }
    // Waits for the program's end; its peak resident memory in bytes, or -1.
    // The peak stands however the program ended; an end by a signal is told.
    long long finish() {
        std::vector<char> buf(1 << 16);
        while (read(fd_, buf.data(), buf.size()) > 0) {
        }
        int status = 0;
        rusage ru{};
        pid_t done = wait4(pid_, &status, 0, &ru);
        pid_ = -1;
        if (done > 0 && WIFSIGNALED(status))
            std::fprintf(stderr, "the program ended by signal %d\n", WTERMSIG(status));
        return done > 0 ? ru.ru_maxrss * 1024LL : -1;
    }

  private:
    // Whether text ends in the part of the window after the old tail.
    bool endsIn(const std::string &window, const std::string &text) const {
        for (std::size_t at = window.find(text); at != std::string::npos;
             at = window.find(text, at + 1))
            if (at + text.size() > tail_.size())
                return true;
        return false;
    }
    void answerQueries(const std::string &window) {
        const std::string query = "\x1b[c";
        for (std::size_t at = window.find(query); at != std::string::npos;
             at = window.find(query, at + 1))
            if (at + query.size() > tail_.size())
                type("\x1b[?62;22c");
    }

    int fd_ = -1;
    pid_t pid_ = -1;
    std::string tail_;
};

struct Run {
    double menuMs = -1, pianoMs = -1;
    long long peak = -1;
};

Run runOnce(const std::string &program, const std::filesystem::path &dir) {
    Run r;
    const double t0 = nowMs();
    Terminal t(program, dir);
    if (!t.started() || !t.waitFor("0. Wyj"))
        return r;
    r.menuMs = nowMs() - t0;
    const double t1 = nowMs();
    t.type("1\n");
    if (!t.waitFor("Opis poziomu"))
        return r;
    r.pianoMs = nowMs() - t1;
    t.type("\x1b");
    if (!t.waitFor("0. Wyj"))
        return r;
    t.type("0\n");
    r.peak = t.finish();
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    int runs = 5;
    std::vector<int> sizes;
    std::vector<std::string> programs;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--runs")
            runs = std::max(1, std::atoi(v.c_str()));
        else if (a == "--entries")
            sizes.push_back(std::atoi(v.c_str()));
        else if (a == "--program")
            programs.push_back(std::filesystem::absolute(v).string());
        else
            return std::fprintf(stderr, "unknown option %s\n", a.c_str()), 2;
    }
    if (sizes.empty())
        sizes = {1000, 100000, 1000000};
    if (programs.empty())
        programs = {BRZDEKOMAT_BIN};
    std::printf("%-44s %9s %12s %14s %12s\n", "program", "entries", "to menu ms", "to piano ms",
                "peak MB");
    for (int n : sizes) {
        testing_support::TempDir dir;
        writeKeyMap(dir.path(), n);
        std::vector<std::vector<Run>> all(programs.size());
        for (int r = 0; r < runs; ++r)
            for (std::size_t p = 0; p < programs.size(); ++p)
                all[p].push_back(runOnce(programs[p], dir.path()));
        for (std::size_t p = 0; p < programs.size(); ++p) {
            std::vector<double> menu, piano, peak;
            for (const Run &r : all[p]) {
                if (r.peak < 0) {
                    std::fprintf(stderr, "%s: a run did not complete\n", programs[p].c_str());
                    continue;
                }
                menu.push_back(r.menuMs);
                piano.push_back(r.pianoMs);
                peak.push_back(static_cast<double>(r.peak) / 1e6);
            }
            std::printf("%-44s %9d %12.0f %14.0f %12.1f\n", programs[p].c_str(), n, median(menu),
                        median(piano), median(peak));
        }
        std::fflush(stdout);
    }
}
