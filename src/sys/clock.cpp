/*
 * Routes every timing call through one replaceable Clock, a steady-clock implementation by
 * default; setClock swaps it, and null restores the default.
 */
#include "sys/clock.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace platform {
namespace {

class SteadyClock : public Clock {
  public:
    std::int64_t nowMs() override {
        using namespace std::chrono;
        // Counts from the steady clock's own epoch, so values compare only with each other, never
        // with wall time.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void sleepMs(std::int64_t ms) override {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void sleepUntilMs(std::int64_t when) override {
        // Sleep to the exact steady-clock instant, not a rounded duration.
        using namespace std::chrono;
        // This works only because nowMs counts from the same epoch; a time already passed returns
        // at once.
        std::this_thread::sleep_until(steady_clock::time_point(milliseconds(when)));
    }
};

SteadyClock steady;
Clock *current = &steady;

} // namespace

void setClock(Clock *c) {
    current = c ? c : &steady;
}
Clock &clock() {
    return *current;
}

void sleepMs(std::int64_t ms) {
    // The flush happens before any clock's wait, a test clock's included.
    std::cout.flush();
    current->sleepMs(ms);
}

std::int64_t nowMs() {
    return current->nowMs();
}

} // namespace platform
