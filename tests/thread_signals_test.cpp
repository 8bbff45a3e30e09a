// Signals from outside reach the program's own thread only: every other
// thread, the key reader's and those the sound libraries start for each
// output (OpenAL Soft's mixer and event threads, PulseAudio's mainloop,
// PipeWire's thread loop and real-time data thread), begins with them
// blocked. Seen in /proc as the real program plays.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e.h"
#include "support/pipewire.h"
#include "support/pulse.h"
#include "support/wav.h"
#include "sys/signals.h"

using testing_support::PipewireServer;
using testing_support::PulseServer;
using testing_support::Session;
using testing_support::Studio;

namespace {

// The signals blocked on the calling thread.
sigset_t blockedHere() {
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    return now;
}

sigset_t blockedOnANewThread() {
    sigset_t seen;
    std::thread([&] { seen = blockedHere(); }).join();
    return seen;
}

// The asynchronous signals that set does not hold.
std::vector<int> missing(const sigset_t &set) {
    std::vector<int> out;
    for (int sig : platform::asyncSignals())
        if (!sigismember(&set, sig))
            out.push_back(sig);
    return out;
}

TEST(AsyncSignals, AThreadMadeUnderTheGuardStartsWithThemBlockedAndTheCallerGetsItsMaskBack) {
    const std::vector<int> async = platform::asyncSignals();
    ASSERT_FALSE(async.empty());
    sigset_t before = blockedHere();
    // One of them blocked already stays blocked after the guard; the others
    // are unblocked before it, as on the program's own thread.
    sigset_t start;
    sigemptyset(&start);
    sigaddset(&start, SIGUSR1);
    pthread_sigmask(SIG_SETMASK, &start, nullptr);
    {
        platform::AsyncSignalsBlocked blocked;
        const sigset_t seen = blockedOnANewThread();
        EXPECT_EQ(missing(seen), std::vector<int>{});
        // Those raised on the thread that caused them are never blocked: a
        // crash must reach its handler, a write to a closed pipe end it.
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE})
            EXPECT_FALSE(sigismember(&seen, sig)) << strsignal(sig);
    }
    const sigset_t after = blockedHere();
    for (int sig : async)
        EXPECT_EQ(sigismember(&after, sig), sig == SIGUSR1) << strsignal(sig);
    const sigset_t later = blockedOnANewThread();
    for (int sig : async)
        EXPECT_EQ(sigismember(&later, sig), sig == SIGUSR1) << strsignal(sig);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// --- The real program, on each output --------------------------------------

struct Task {
    std::string tid, name;
    std::uint64_t blocked = 0; // SigBlk: bit n - 1 is signal n
};

std::vector<Task> tasks(pid_t pid) {
    std::vector<Task> all;
    const std::filesystem::path dir = "/proc/" + std::to_string(pid) + "/task";
    std::error_code e;
    for (const auto &entry : std::filesystem::directory_iterator(dir, e)) {
        Task t{entry.path().filename().string(), "", 0};
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Name:\t", 0) == 0)
                t.name = line.substr(6);
            if (line.rfind("SigBlk:\t", 0) == 0)
                t.blocked = std::stoull(line.substr(8), nullptr, 16);
        }
        all.push_back(t);
    }
    return all;
}

// The asynchronous signals that a SigBlk blocks (or, with false, does not).
std::string asyncWhere(std::uint64_t sigBlk, bool blocked) {
    std::string s;
    for (int sig : platform::asyncSignals())
        if (((sigBlk >> (sig - 1)) & 1) == static_cast<unsigned>(blocked))
            s += std::string(s.empty() ? "" : " ") + sigabbrev_np(sig);
    return s;
}

enum class Out { Wave, Null, Pipewire, Pulse };

struct Case {
    Out output;
    const char *name;
    // Threads besides the program's own and the key reader's that the
    // output's libraries start at the least.
    std::size_t libraryThreads;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class ThreadSignals : public ::testing::TestWithParam<Case> {
  protected:
    // The environment that plays through the case's output; empty when its
    // server did not start (the test then fails with why).
    std::map<std::string, std::string> env() {
        switch (GetParam().output) {
        case Out::Wave:
            return studio.env();
        case Out::Null:
            return {{"ALSOFT_DRIVERS", "null"}};
        case Out::Pipewire:
            pipewire = std::make_unique<PipewireServer>(studio.path());
            if (!pipewire->ok())
                return {};
            return pipewire->clientEnv(studio.path());
        case Out::Pulse:
            pulse = std::make_unique<PulseServer>(studio.path());
            if (!pulse->ok())
                return {};
            return pulse->clientEnv(studio.path());
        }
        return {};
    }
    std::string serverError() const {
        return pipewire ? pipewire->error() : pulse ? pulse->error() : "";
    }

    Studio studio;
    std::unique_ptr<PipewireServer> pipewire;
    std::unique_ptr<PulseServer> pulse;
};

TEST_P(ThreadSignals, EveryThreadButTheProgramsOwnBlocksTheAsynchronousSignals) {
    studio.sound("a.wav", testing_support::tone(440, 2000, testing_support::kWaveRate, 0.3f));
    studio.write("Keys.tdf", "1 a.wav a 0");
    studio.write("Levels.tdf", "1 P opis");
    studio.write("Confing.tdf", "10 0 7 0 0 0 0 ");
    std::map<std::string, std::string> e = env();
    // Fails, not skips, on a machine without the server: CI installs it.
    ASSERT_FALSE(e.empty()) << serverError();
    Session s(studio.path(), e);
    ASSERT_NE(s.waitFor("    0. Wyjść\n"), std::string::npos) << s.out();
    s.type("1\n");
    // Piano mode's screen comes once its device is open and its output runs.
    ASSERT_NE(s.waitFor("Opis poziomu: opis\n"), std::string::npos) << s.out();
    EXPECT_EQ(s.out().find("Nie udało się otworzyć urządzenia"), std::string::npos) << s.out();
    const std::vector<Task> seen = tasks(s.pid());
    std::string list;
    for (const Task &t : seen)
        list += t.tid + " " + t.name + ": " + asyncWhere(t.blocked, true) + "\n";
    // The threads, each with the asynchronous signals it blocks.
    RecordProperty("threads", list);
    SCOPED_TRACE(list);
    // The program's own, the key reader's and the libraries' at the least.
    EXPECT_GE(seen.size(), 2 + GetParam().libraryThreads);
    for (const Task &t : seen) {
        if (t.tid == std::to_string(s.pid()))
            EXPECT_EQ(asyncWhere(t.blocked, true), "") << "the program's own thread blocks these";
        else
            EXPECT_EQ(asyncWhere(t.blocked, false), "")
                << "thread " << t.tid << " (" << t.name << ") may take these";
    }
    s.type("\x1b");
    ASSERT_NE(s.waitFor("    0. Wyjść\n", s.out().find("Opis poziomu")), std::string::npos);
    s.type("0\n");
    EXPECT_EQ(s.finish(), 0);
}

// OpenAL Soft's own devices mix on a thread of their own and keep an event
// thread per context.
INSTANTIATE_TEST_SUITE_P(Drivers, ThreadSignals,
                         ::testing::Values(Case{Out::Wave, "wave", 2}, Case{Out::Null, "null", 2}),
                         [](const auto &info) { return std::string(info.param.name); });
// PipeWire: the client's thread loop and the context's real-time data loop,
// and the event thread of the loopback device's context; PulseAudio: its
// mainloop, besides OpenAL Soft's two.
INSTANTIATE_TEST_SUITE_P(Servers, ThreadSignals,
                         ::testing::Values(Case{Out::Pipewire, "pipewire", 3},
                                           Case{Out::Pulse, "pulse", 3}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
