#include "support/process.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

pid_t spawn(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
            int outFd, const std::string &errPath) {
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls.
    std::vector<std::string> envStrings;
    for (const auto &[k, v] : env)
        envStrings.push_back(k + "=" + v);
    std::vector<char *> args, envp;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (auto &s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, 0);
        dup2(outFd >= 0 ? outFd : null, 1);
        dup2(err >= 0 ? err : null, 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

void reap(pid_t pid, int sig, int ms) {
    if (pid <= 0)
        return;
    ::kill(pid, sig);
    for (int waited = 0; waited < ms; waited += 10) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace testing_support
