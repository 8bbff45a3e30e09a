/*
 * Lists this process's threads from /proc/self/task with their names and scheduling, then gives
 * threads of one name the policy and priority of a real-time thread of another name.
 * raiseCallingThread instead puts the calling thread on SCHED_FIFO.
 */
#include "audio/out/live/thread_priority.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace audiere {
namespace {

struct Task {
    pid_t tid;
    std::string name;
    int policy;
    sched_param param;
};

// Threads whose scheduling cannot be read are left out; the list is empty when the directory does
// not open.
std::vector<Task> tasks() {
    std::vector<Task> all;
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return all;
    while (dirent *e = readdir(dir)) {
        // Skips the . and .. entries.
        if (e->d_name[0] == '.')
            continue;
        Task t{static_cast<pid_t>(std::strtol(e->d_name, nullptr, 10)), "", -1, {}};
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::getline(comm, t.name);
        t.policy = sched_getscheduler(t.tid);
        if (t.policy >= 0 && sched_getparam(t.tid, &t.param) == 0)
            all.push_back(t);
    }
    closedir(dir);
    return all;
}

bool realtime(int policy) {
    // sched_getscheduler may report the reset-on-fork flag OR'd into the policy, so it is cleared
    // before comparing.
    policy &= ~SCHED_RESET_ON_FORK;
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

} // namespace

int shareRealtimeWith(const char *name) {
    std::vector<Task> all = tasks();
    const Task *leader = nullptr;
    // The leader is the last real-time thread of another name, in directory order.
    for (const Task &t : all)
        if (realtime(t.policy) && t.name != name)
            leader = &t;
    if (!leader)
        return 0;
    int raised = 0;
    // Threads already real-time keep their own scheduling, and only successful changes are
    // counted.
    for (const Task &t : all)
        if (t.name == name && !realtime(t.policy) &&
            sched_setscheduler(t.tid, leader->policy, &leader->param) == 0)
            ++raised;
    return raised;
}

bool raiseCallingThread(int priority) {
    sched_param p{};
    p.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
}

} // namespace audiere
