// The one way the tests start a program without a terminal: a child process
// with its standard input from /dev/null (or where asked), its output and
// error collected (or sent where asked), waited for with a time limit and
// never left behind.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

struct ChildOptions {
    std::vector<std::string> argv;          // argv[0] is the program's path
    std::map<std::string, std::string> env; // the whole environment
    std::string dir;                        // where it starts; empty: here
    int stdinFd = -1;                       // -1: /dev/null
    int stdoutFd = -1;                      // -1: collected into out()
    int stderrFd = -1;                      // -1: collected into err()
};

// An environment for execve, made whole before a fork: between fork and exec
// only async-signal-safe calls.
class ExecEnvironment {
  public:
    explicit ExecEnvironment(const std::map<std::string, std::string> &vars);
    ExecEnvironment(const ExecEnvironment &) = delete;
    ExecEnvironment &operator=(const ExecEnvironment &) = delete;
    // "NAME=value" for each variable, then a null pointer.
    char *const *envp() const { return pointers_.data(); }

  private:
    std::vector<std::string> strings_;
    std::vector<char *> pointers_;
};

class Child {
  public:
    explicit Child(const ChildOptions &options);
    // Kills and reaps a child still running.
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    pid_t pid() const { return pid_; }
    // Gives the process up: it is no longer killed or reaped here.
    pid_t release() {
        reaped_ = true;
        return pid_;
    }
    void signal(int sig) const;
    // Whether it has ended (and is reaped), without waiting.
    bool exited();
    // Sends sig and waits up to ms for the end, then kills it.
    void stop(int sig, int ms);
    // Reads what the child wrote, for up to ms milliseconds.
    void pump(int ms);
    // Reads until err() holds text or ms have passed; whether it came.
    bool waitForErr(const std::string &text, int ms);
    // Waits for the end: the exit status, 128 + the signal that ended it, or
    // -1 when it was still running after timeoutMs and was killed.
    int finish(int timeoutMs = 60000);
    const std::string &out() const { return out_; }
    const std::string &err() const { return err_; }

  private:
    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1;
    std::string out_, err_;
    int status_ = -1;
    bool reaped_ = false;
};

struct Ran {
    int status;
    std::string out, err;
};
// Runs a program to its end.
Ran runChild(const ChildOptions &options, int timeoutMs = 60000);
// Runs argv to its end in dir (empty: here) with this process's environment.
Ran runHere(const std::vector<std::string> &argv, const std::string &dir = {});

// A server process of a fixture: argv[0] (a path) with exactly env, stdout to
// outFd (or /dev/null), stderr to errPath. spawn() gives it up to the caller,
// whose reap() sends sig and waits up to ms for it to end, then kills it.
std::unique_ptr<Child> startServer(const std::vector<std::string> &argv,
                                   const std::map<std::string, std::string> &env, int outFd = -1,
                                   const std::string &errPath = "/dev/null");
pid_t spawn(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
            int outFd = -1, const std::string &errPath = "/dev/null");
void reap(pid_t pid, int sig, int ms);

// The environment of this process, to start a child with what the tests have.
std::map<std::string, std::string> currentEnvironment();

} // namespace testing_support
