#include "support/pipewire.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/process.h"

namespace testing_support {

namespace {

bool isSocket(const std::filesystem::path &p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

std::string contents(const std::filesystem::path &p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

PipewireServer::PipewireServer(const std::filesystem::path &dir) : dir_(dir), run_(dir / "pw-run") {
    for (const char *binary : {"/usr/bin/dbus-run-session", "/usr/bin/pipewire",
                               "/usr/bin/pipewire-pulse", "/usr/bin/wireplumber"})
        if (access(binary, X_OK) != 0) {
            error_ = std::string("no ") + binary +
                     ": install dbus, pipewire, pipewire-pulse and wireplumber "
                     "(tools/install-deps)";
            return;
        }
    std::filesystem::path home = dir / "pw-home", conf = home / ".config" / "pipewire";
    std::filesystem::create_directories(run_);
    std::filesystem::permissions(run_, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(conf / "pipewire.conf.d");
    // The null sink, made by the server itself: the default sink, the only one.
    std::ofstream(conf / "pipewire.conf.d" / "brz-sink.conf")
        << "context.objects = [\n  { factory = adapter\n    args = { factory.name = "
           "support.null-audio-sink node.name = brz media.class = Audio/Sink\n"
           "      audio.position = [ FL FR ] audio.rate = 48000 } }\n]\n";
    // Each server's pid in a file, so that one can be killed alone; the
    // session ends when the three have. The other two only once pipewire
    // answers: wireplumber gives up at once when it finds no server, and
    // nothing is ever linked then.
    std::ofstream(dir / "pw-start.sh")
        << "echo $$ > pw-start.pid\n"
        << "pipewire 2>pw.log & echo $! > pw.pid\n"
        << "tries=0\n"
        << "until pw-cli info 0 >/dev/null 2>&1 || [ $tries -ge 200 ]; do\n"
        << "  tries=$((tries + 1)); sleep 0.05\n"
        << "done\n"
        << "pipewire-pulse 2>pw-pulse.log & echo $! > pw-pulse.pid\n"
        << "wireplumber 2>wp.log & echo $! > wp.pid\n"
        << "wait\n";
    std::map<std::string, std::string> env = {{"PATH", "/usr/bin:/bin"},
                                              {"HOME", home.string()},
                                              {"XDG_RUNTIME_DIR", run_.string()},
                                              {"XDG_CONFIG_HOME", (home / ".config").string()}};
    // Made before the fork: between fork and exec only async-signal-safe calls.
    const ExecEnvironment environment(env);
    // The script writes its files in the current directory.
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        // Not the test's own output: the session's bus would hold it open.
        int null = open("/dev/null", O_RDWR);
        int log = open("pw-session.log", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, 0);
        dup2(log >= 0 ? log : null, 1);
        dup2(log >= 0 ? log : null, 2);
        execle("/usr/bin/dbus-run-session", "dbus-run-session", "--", "/bin/sh", "pw-start.sh",
               nullptr, environment.envp());
        _exit(127);
    }
    session_ = pid;
    for (int waited = 0; waited < 10000; waited += 20) {
        if (isSocket(run_ / "pipewire-0") && isSocket(run_ / "pulse" / "native"))
            return;
        if (waitpid(session_, nullptr, WNOHANG) == session_)
            break;
        usleep(20000);
    }
    error_ = "pipewire did not start: " + contents(dir / "pw.log") + contents(dir / "wp.log");
    // The script and what it started outlive a killed session.
    pid_t script = pidOf("pw-start");
    if (script > 0)
        ::kill(script, SIGKILL);
    stopServers(SIGKILL);
    reap(session_, SIGKILL, 1000);
    session_ = -1;
}

pid_t PipewireServer::pidOf(const char *name) const {
    pid_t pid = -1;
    std::ifstream(dir_ / (std::string(name) + ".pid")) >> pid;
    return pid;
}

void PipewireServer::stopServers(int sig) const {
    for (const char *name : {"wp", "pw-pulse", "pw"})
        if (pid_t pid = pidOf(name); pid > 0)
            ::kill(pid, sig);
}

PipewireServer::~PipewireServer() {
    if (session_ <= 0)
        return;
    stopServers(SIGTERM);
    // The session ends its bus once the servers are gone; a signal to it
    // would leave the bus running.
    reap(session_, 0, 3000);
}

void PipewireServer::kill() {
    for (const char *name : {"pw-pulse", "pw"})
        if (pid_t pid = pidOf(name); pid > 0)
            ::kill(pid, SIGKILL);
}

std::map<std::string, std::string> PipewireServer::clientEnv(const std::filesystem::path &) const {
    return {{"BRZDEKOMAT_OUTPUT", "pipewire"}, {"XDG_RUNTIME_DIR", run_.string()}};
}

} // namespace testing_support
