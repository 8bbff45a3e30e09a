// Whether the machine itself let real-time threads run. A virtual machine's
// host can take a CPU away for ten milliseconds or more, and then every
// thread on it is late, at any priority: no output of a few milliseconds'
// latency rides through that. One thread per CPU, pinned to it just above
// the program's own stream thread (so that nothing of the program can hold
// it up) and below the server's threads, wakes every millisecond and notes
// each wake that came late: a dropout while such a stall was noted is not
// the program's, since no thread at its priority could run then.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace testing_support {

class StallWitness {
  public:
    // Stalls longer than lateMs are noted.
    explicit StallWitness(double lateMs = 2);
    ~StallWitness();
    StallWitness(const StallWitness &) = delete;
    StallWitness &operator=(const StallWitness &) = delete;

    // Whether every CPU's thread got real-time priority: without it, a late
    // wake tells nothing of the machine.
    bool realtime() const { return realtime_; }
    // A stall: from the wake that was due to the one that came, on the
    // steady clock (as steadyMs()).
    struct Stall {
        double fromMs, toMs;
    };
    std::vector<Stall> stalls();
    // Whether a stall began or ended within withinMs of atMs.
    bool stalledNear(double atMs, double withinMs);
    // How much of [fromMs, toMs] lies within withinMs of some stall: what
    // stalledNear() would excuse there.
    double coveredMs(double fromMs, double toMs, double withinMs);

  private:
    void watch(int cpu);
    double lateMs_;
    std::atomic<bool> done_{false};
    std::atomic<bool> realtime_{true};
    std::atomic<int> raised_{0}; // threads that have tried for their priority
    std::mutex m_;
    std::vector<Stall> stalls_;
    std::vector<std::thread> threads_;
};

} // namespace testing_support
