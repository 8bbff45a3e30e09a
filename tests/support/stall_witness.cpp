/*
 * Runs one watcher thread for each CPU the process may use, each pinned to that CPU at SCHED_FIFO
 * priority audiere::kPipewireRealtimePriority + 1, and records every wake that came more than
 * lateMs_ after it was due. The constructor returns only after every watcher has tried for its
 * priority, so realtime() is settled by then. Watchers append to stalls_ under m_, and the queries
 * read it under the same mutex, so they can be called while watching goes on. The destructor sets
 * done_ and joins.
 */
#include "support/stall_witness.h"

#include <algorithm>
#include <ctime>
#include <pthread.h>
#include <sched.h>

#include "audio/out/live/pipewire_output.h"

namespace testing_support {

namespace {

// One wake per millisecond; kSecondNs carries the overflow of tv_nsec into tv_sec.
constexpr long kPeriodNs = 1000L * 1000;
constexpr long kSecondNs = 1000L * 1000 * 1000;

// Milliseconds as a double, the unit of lateMs_ and of every Stall.
double msOf(const timespec &t) {
    return static_cast<double>(t.tv_sec) * 1e3 + t.tv_nsec / 1e6;
}

} // namespace

StallWitness::StallWitness(double lateMs) : lateMs_(lateMs) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // When the affinity cannot be read, no watcher starts: realtime() is false and the destructor
    // has nothing to join.
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) {
        realtime_ = false;
        return;
    }
    // One watcher per CPU set in the mask; a mask holding CPUs 0 and 2 gives two threads, pinned
    // to 0 and 2.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &cpus))
            threads_.emplace_back([this, cpu] { watch(cpu); });
    // realtime() holds from here on.
    while (raised_.load() < static_cast<int>(threads_.size()))
        sched_yield();
}

// Each raised watcher sees done_ only at its next wake, about 1 ms away; watchers that failed
// their priority have already returned.
StallWitness::~StallWitness() {
    done_ = true;
    for (auto &t : threads_)
        t.join();
}

void StallWitness::watch(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_param p{};
    p.sched_priority = audiere::kPipewireRealtimePriority + 1;
    // Pinning and priority must both succeed; either failing clears realtime_ for the whole
    // witness.
    bool raised = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0 &&
                  pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
    if (!raised)
        realtime_ = false;
    // Counted whether or not the priority was raised, so the constructor's wait ends even when a
    // watcher gives up.
    raised_.fetch_add(1);
    if (!raised)
        return;
    // Absolute deadlines: each is the last plus 1 ms, so time spent in the clock calls or under
    // the lock does not shift the schedule.
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    while (!done_) {
        due.tv_nsec += kPeriodNs;
        if (due.tv_nsec >= kSecondNs) {
            due.tv_nsec -= kSecondNs;
            ++due.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // With lateMs_ 2, a wake due at 100.0 that came at 103.5 is noted as {100.0, 103.5}.
        if (msOf(now) - msOf(due) > lateMs_) {
            std::lock_guard lock(m_);
            stalls_.push_back({msOf(due), msOf(now)});
            // The next wakes are due from now: one stall, noted once.
            due = now;
        }
    }
}

// A copy taken under the lock, so callers can go through it while watchers keep appending.
std::vector<StallWitness::Stall> StallWitness::stalls() {
    std::lock_guard lock(m_);
    return stalls_;
}

// Each stall is widened by withinMs on both sides: with {100, 103} and withinMs 5, any atMs from
// 95 to 108 matches.
bool StallWitness::stalledNear(double atMs, double withinMs) {
    std::lock_guard lock(m_);
    for (const Stall &s : stalls_)
        if (s.fromMs - withinMs <= atMs && atMs <= s.toMs + withinMs)
            return true;
    return false;
}

// Widened stalls are clipped to the range, sorted by start and merged, so stalls seen at once on
// several CPUs count once. Stalls {10, 20} and {15, 30} with withinMs 0 over [0, 100] add 10, then
// 30 - 20 = 10, giving 20.
double StallWitness::coveredMs(double fromMs, double toMs, double withinMs) {
    std::vector<Stall> spans;
    for (const Stall &s : stalls()) {
        double from = std::max(fromMs, s.fromMs - withinMs), to = std::min(toMs, s.toMs + withinMs);
        if (from < to)
            spans.push_back({from, to});
    }
    std::sort(spans.begin(), spans.end(),
              [](const Stall &a, const Stall &b) { return a.fromMs < b.fromMs; });
    // reached is the furthest end counted so far, so overlapping spans add only their new part.
    double covered = 0, reached = fromMs;
    for (const Stall &s : spans) {
        if (s.toMs > reached)
            covered += s.toMs - std::max(s.fromMs, reached);
        reached = std::max(reached, s.toMs);
    }
    return covered;
}

} // namespace testing_support
