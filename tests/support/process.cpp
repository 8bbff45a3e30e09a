/*
 * Starts programs as child processes, collects their output, waits for them with a time limit and
 * kills those that outlast it. A Child builds argv and an ExecEnvironment before forking. It then
 * points the child's standard streams at the given descriptors, or at /dev/null and pipes, and
 * execs, while the parent keeps the pipes' read ends. pump() drains those pipes into out_ and
 * err_, and finish() alternates waitpid with pump() until the child is reaped, then drains what is
 * left. runChild and runHere wrap this for a run to the end, while startServer, spawn and reap()
 * handle server processes whose output goes to descriptors and files.
 */
#include "support/process.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

// The process's own variables, which currentEnvironment() copies.
extern char **environ;

namespace testing_support {
namespace {

// Monotonic milliseconds, so deadlines do not move when the wall clock is set.
long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A shell-style code: exit(3) gives 3, and death by SIGKILL (9) gives 128 + 9 = 137.
int statusOf(int st) {
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

} // namespace

// Entries come out sorted by name, as the map iterates.
ExecEnvironment::ExecEnvironment(const std::map<std::string, std::string> &vars) {
    strings_.reserve(vars.size());
    for (const auto &[name, value] : vars) {
        std::string entry = name;
        entry += '=';
        entry += value;
        strings_.push_back(std::move(entry));
    }
    // Pointers are taken only once strings_ is complete, because a later push_back could
    // reallocate and move short strings, leaving earlier pointers dangling; the extra slot is for
    // the null pointer execve needs at the end.
    pointers_.reserve(strings_.size() + 1);
    for (std::string &s : strings_)
        pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
}

Child::Child(const ChildOptions &options) {
    // Everything the child needs is made before the fork: after it, only
    // async-signal-safe calls.
    const ExecEnvironment environment(options.env);
    std::vector<char *> argv;
    argv.reserve(options.argv.size() + 1);
    for (const std::string &a : options.argv)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // Pipes are made only for streams the caller did not redirect; -1 marks an unused end, so the
    // closing loop below skips it.
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    if ((options.stdoutFd < 0 && pipe2(outPipe, O_CLOEXEC) != 0) ||
        (options.stderrFd < 0 && pipe2(errPipe, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe failed");
    int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
        // dup2 gives fds 0 to 2 without close-on-exec, so they survive execve while the pipe ends
        // and devNull, all opened with O_CLOEXEC, close at exec.
        dup2(options.stdinFd >= 0 ? options.stdinFd : devNull, 0);
        dup2(options.stdoutFd >= 0 ? options.stdoutFd : outPipe[1], 1);
        dup2(options.stderrFd >= 0 ? options.stderrFd : errPipe[1], 2);
        // Both a failed chdir and a failed execve give status 127; _exit skips the atexit handlers
        // and stdio buffers copied from the parent.
        if (!options.dir.empty() && chdir(options.dir.c_str()) != 0)
            _exit(127);
        execve(argv[0], argv.data(), environment.envp());
        _exit(127);
    }
    // The parent must drop its write ends, or the pipes would never reach end of file after the
    // child exits and pump() would never close them.
    close(devNull);
    for (int fd : {outPipe[1], errPipe[1]})
        if (fd >= 0)
            close(fd);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
}

// release() sets reaped_, so a process given up to a caller is neither killed nor waited for here.
Child::~Child() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {outFd_, errFd_})
        if (fd >= 0)
            close(fd);
}

void Child::signal(int sig) const {
    kill(pid_, sig);
}

// A pid can be waited for only once, so after reaping, the stored status_ answers and waitpid is
// not called again.
bool Child::exited() {
    int st = 0;
    if (!reaped_ && waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = statusOf(st);
        reaped_ = true;
    }
    return reaped_;
}

// No signal goes to a reaped pid, which the system may already have given to another process.
void Child::stop(int sig, int ms) {
    if (!reaped_)
        signal(sig);
    finish(ms);
}

// Closed streams hold -1, which poll ignores. Each call reads at most 4096 bytes per stream.
// POLLHUP counts because a closed writer may be reported only that way, and the read then returns
// 0. End of file or an error closes the stream and sets it to -1, which tells finish() and
// waitForErr() it is done.
void Child::pump(int ms) {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (poll(fds, 2, ms) <= 0)
        return;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        int &fd = i == 0 ? outFd_ : errFd_;
        if (n <= 0) {
            close(fd);
            fd = -1;
        } else {
            (i == 0 ? out_ : err_).append(buf, static_cast<std::size_t>(n));
        }
    }
}

// The final find decides, so text that came in the last pump still counts; with stderr redirected
// (errFd_ is -1) it returns at once.
bool Child::waitForErr(const std::string &text, int ms) {
    long long end = nowMs() + ms;
    while (err_.find(text) == std::string::npos && nowMs() < end && errFd_ >= 0)
        pump(10);
    return err_.find(text) != std::string::npos;
}

int Child::finish(int timeoutMs) {
    if (reaped_)
        return status_;
    long long end = nowMs() + timeoutMs;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            status_ = statusOf(st);
            reaped_ = true;
            break;
        }
        // On timeout the child is killed and reaped, and status -1 is returned without draining
        // the pipes.
        if (nowMs() > end) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            reaped_ = true;
            status_ = -1;
            return status_;
        }
        // With nothing to read, it sleeps 10 ms between waitpid calls instead.
        if (outFd_ < 0 && errFd_ < 0)
            usleep(10000);
        else
            pump(10);
    }
    // What it wrote before it ended.
    while (outFd_ >= 0 || errFd_ >= 0)
        pump(100);
    return status_;
}

// out and err are copied into Ran before the Child is destroyed, closing its pipes.
Ran runChild(const ChildOptions &options, int timeoutMs) {
    Child c(options);
    int status = c.finish(timeoutMs);
    return {status, c.out(), c.err()};
}

Ran runHere(const std::vector<std::string> &argv, const std::string &dir) {
    ChildOptions options;
    options.argv = argv;
    options.env = currentEnvironment();
    options.dir = dir;
    return runChild(options);
}

// /dev/null and the error file are closed once the Child exists, since the child holds its own
// duplicates. errPath is truncated with mode 0600, and if it cannot be opened, stderr goes to
// /dev/null.
std::unique_ptr<Child> startServer(const std::vector<std::string> &argv,
                                   const std::map<std::string, std::string> &env, int outFd,
                                   const std::string &errPath) {
    ChildOptions options;
    options.argv = argv;
    options.env = env;
    options.stdoutFd = outFd;
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (options.stdoutFd < 0)
        options.stdoutFd = null;
    options.stderrFd = err >= 0 ? err : null;
    auto child = std::make_unique<Child>(options);
    for (int fd : {null, err})
        if (fd >= 0)
            close(fd);
    return child;
}

// With both stdout and stderr given descriptors, no pipes exist. release() stops the temporary
// Child's destructor from killing the process, so the caller must reap() the pid.
pid_t spawn(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
            int outFd, const std::string &errPath) {
    return startServer(argv, env, outFd, errPath)->release();
}

// A pid of 0 or below is refused, because kill(-1) signals every process the caller may signal.
// sig 0 only waits. The wait polls every 10 ms, so ms 3000 allows up to 300 checks before SIGKILL
// and a blocking wait.
void reap(pid_t pid, int sig, int ms) {
    if (pid <= 0)
        return;
    if (sig != 0)
        ::kill(pid, sig);
    for (int waited = 0; waited < ms; waited += 10) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Entries without '=' are skipped.
std::map<std::string, std::string> currentEnvironment() {
    std::map<std::string, std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string s = *e;
        std::size_t eq = s.find('=');
        if (eq != std::string::npos)
            env[s.substr(0, eq)] = s.substr(eq + 1);
    }
    return env;
}

} // namespace testing_support
