// Helper processes of the tests: sound servers and their recorders.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

// Starts argv[0] (a path) with exactly env; stdout to outFd (or /dev/null),
// stderr to errPath.
pid_t spawn(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
            int outFd = -1, const std::string &errPath = "/dev/null");

// Sends sig to pid and waits up to ms for it to end; kills it if it does not.
void reap(pid_t pid, int sig, int ms);

} // namespace testing_support
