/*
 * Tests audiere::shareRealtimeWith by parking named threads and reading their scheduling back
 * through their kernel thread ids. The follower stays SCHED_OTHER while no thread is real-time;
 * once the leader gets SCHED_RR at priority 2, one call returns 1 and gives the follower that
 * policy and priority, leaves the differently named thread alone, and a repeat call returns 0.
 */
#include "audio/out/live/thread_priority.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

// A thread of the given name that waits until the test ends.
class Parked {
  public:
    explicit Parked(const char *name) {
        std::promise<pid_t> started;
        auto tid = started.get_future();
        thread_ = std::thread([this, &started] {
            started.set_value(gettid());
            while (!done_)
                usleep(1000);
        });
        // Waiting here before returning keeps the lambda's reference to the local promise valid,
        // and sets tid_ for policy() and priority().
        tid_ = tid.get();
        pthread_setname_np(thread_.native_handle(), name);
    }
    ~Parked() {
        done_ = true;
        thread_.join();
    }
    pthread_t handle() { return thread_.native_handle(); }
    // The flag is masked off so a policy carrying it still equals SCHED_RR or SCHED_OTHER.
    int policy() const { return sched_getscheduler(tid_) & ~SCHED_RESET_ON_FORK; }
    int priority() const {
        sched_param p{};
        sched_getparam(tid_, &p);
        return p.sched_priority;
    }

  private:
    std::atomic<bool> done_{false};
    pid_t tid_ = -1;
    std::thread thread_;
};

TEST(ShareRealtime, ThreadsOfTheNameTakeTheRealtimeThreadsScheduling) {
    Parked follower("brz-follower"), other("brz-other");
    // No real-time thread: nothing to share.
    EXPECT_EQ(audiere::shareRealtimeWith("brz-follower"), 0);
    EXPECT_EQ(follower.policy(), SCHED_OTHER);

    Parked leader("brz-leader");
    sched_param p{};
    p.sched_priority = 2;
    if (pthread_setschedparam(leader.handle(), SCHED_RR, &p) != 0)
        GTEST_SKIP() << "real-time scheduling is not allowed here (CI runs as root)";
    EXPECT_EQ(audiere::shareRealtimeWith("brz-follower"), 1);
    EXPECT_EQ(follower.policy(), SCHED_RR);
    EXPECT_EQ(follower.priority(), 2);
    EXPECT_EQ(other.policy(), SCHED_OTHER) << "only the threads of that name";
    EXPECT_EQ(audiere::shareRealtimeWith("brz-follower"), 0) << "a thread already raised stays";
}

} // namespace
