/*
 * Samples one thread's schedstat file about every millisecond on a thread of its own, storing
 * steady-clock times with the run-queue wait accumulated so far. waitedMs() takes the difference
 * of that running total between the samples that bracket an interval. The list is shared under m_,
 * and the destructor stops the sampler and joins it.
 */
#include "support/runqueue_witness.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <unistd.h>

#include "support/pulse.h"

namespace testing_support {

// thread_ is declared after path_ and samples_, so both exist before watch() first runs.
RunQueueWitness::RunQueueWitness(pid_t tid)
    : path_("/proc/" + std::to_string(tid) + "/task/" + std::to_string(tid) + "/schedstat"),
      thread_([this] { watch(); }) {}

RunQueueWitness::~RunQueueWitness() {
    done_ = true;
    thread_.join();
}

// The file is reopened on every pass for current values; a failed read adds nothing, so counted()
// stays false. Nanoseconds divided by 1e6 give milliseconds.
void RunQueueWitness::watch() {
    while (!done_) {
        // The second field: nanoseconds spent runnable on a run queue.
        std::ifstream in(path_);
        unsigned long long ran = 0, waited = 0;
        if (in >> ran >> waited) {
            std::lock_guard<std::mutex> l(m_);
            samples_.emplace_back(steadyMs(), static_cast<double>(waited) / 1e6);
        }
        usleep(1000);
    }
}

bool RunQueueWitness::counted() {
    std::lock_guard<std::mutex> l(m_);
    return !samples_.empty();
}

// Samples are sorted by time because they are appended in clock order. Example: (10, 1.0), (11,
// 1.5), (12, 4.0) from 10.5 to 11.5 take start 1.0 at 10 and end 4.0 at 12, giving 3.0 ms; with no
// sample after the end, the last one is used.
double RunQueueWitness::waitedMs(double fromMs, double toMs) {
    std::lock_guard<std::mutex> l(m_);
    if (samples_.empty())
        return 0;
    // The last sample at or before the start, the first at or after the end.
    auto after = std::lower_bound(samples_.begin(), samples_.end(), std::make_pair(toMs, 0.0));
    auto before = std::upper_bound(samples_.begin(), samples_.end(), std::make_pair(fromMs, 1e300));
    const double end = after == samples_.end() ? samples_.back().second : after->second;
    const double start =
        before == samples_.begin() ? samples_.front().second : (before - 1)->second;
    return std::max(0.0, end - start);
}

} // namespace testing_support
