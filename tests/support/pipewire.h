// A private headless PipeWire for one test: pipewire, pipewire-pulse and
// wireplumber under dbus-run-session, in a runtime directory of their own,
// with a null sink named brz whose monitor a MonitorRecorder records.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>

namespace testing_support {

class PipewireServer {
  public:
    // Starts the servers under dir and waits for both sockets; ok() says
    // whether they came up (error() says why not).
    explicit PipewireServer(const std::filesystem::path &dir);
    ~PipewireServer(); // stops them, if still running
    PipewireServer(const PipewireServer &) = delete;
    PipewireServer &operator=(const PipewireServer &) = delete;

    bool ok() const { return session_ > 0; }
    const std::string &error() const { return error_; }
    // pipewire-pulse's address, for the recorder.
    std::string address() const { return "unix:" + (run_ / "pulse" / "native").string(); }
    // For the program: the PipeWire output, on this server (it needs no
    // files, in dir or elsewhere).
    std::map<std::string, std::string> clientEnv(const std::filesystem::path &dir) const;
    // Kills pipewire and pipewire-pulse at once (SIGKILL), as a crash would.
    void kill();

  private:
    pid_t pidOf(const char *name) const;
    void stopServers(int sig) const;
    std::filesystem::path dir_, run_;
    std::string error_;
    pid_t session_ = -1;
};

} // namespace testing_support
