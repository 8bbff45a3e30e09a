// How long a thread of another process waited for a CPU while it had work
// to do: the run-queue delay the kernel counts in
// /proc/PID/task/TID/schedstat, sampled every millisecond. A thread at
// normal priority on a busy machine can wait tens of milliseconds (seen: 52
// ms for the program's own thread with a core busy), and what it does then
// comes that much late by no fault of its own.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

class RunQueueWitness {
  public:
    // The thread tid of the process of the same number (its first).
    explicit RunQueueWitness(pid_t tid);
    ~RunQueueWitness();
    RunQueueWitness(const RunQueueWitness &) = delete;
    RunQueueWitness &operator=(const RunQueueWitness &) = delete;

    // Whether the kernel counts it here (and the thread was there).
    bool counted();
    // The time the thread waited for a CPU between two times of the steady
    // clock (as steadyMs()); an upper bound: the samples around them count
    // whole.
    double waitedMs(double fromMs, double toMs);

  private:
    void watch();
    std::string path_;
    std::atomic<bool> done_{false};
    std::mutex m_;
    std::vector<std::pair<double, double>> samples_; // steady ms, ms waited so far
    std::thread thread_;
};

} // namespace testing_support
