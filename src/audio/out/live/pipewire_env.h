// What the environment tells libpipewire 0.3: where its server's socket is,
// and where its own log goes; and libpipewire initialised with that log, for
// every part of the program that speaks to PipeWire.
#pragma once

#include <string>
#include <vector>

namespace audiere {

// The sockets libpipewire 0.3.65 tries, in its order: PIPEWIRE_REMOTE (unset
// or empty: pipewire-0) as it is when absolute, else in the first of
// PIPEWIRE_RUNTIME_DIR, XDG_RUNTIME_DIR and USERPROFILE that is set, then in
// /run/pipewire. Null arguments are unset variables.
std::vector<std::string> pipewireSockets(const char *remote, const char *pipewireRuntimeDir,
                                         const char *xdgRuntimeDir, const char *userProfile);
// The same, from the environment.
std::vector<std::string> pipewireSocketsFromEnvironment();
// The first of paths that is a socket (one that nothing serves any more
// counts: connecting says so); "" when none is.
std::string firstSocket(const std::vector<std::string> &paths);

// What becomes of libpipewire's log, which it writes to standard error, the
// program's screen.
struct PipewireLog {
    bool silent = true; // nothing at all
    std::string file;   // PIPEWIRE_LOG to set: the log goes there
};
// Silent unless PIPEWIRE_DEBUG asks for a log (debug: its value, null when
// unset); then where PIPEWIRE_LOG says, or to standard error when that is no
// terminal, or else to kPipewireLogFile.
PipewireLog pipewireLogPlan(const char *debug, const char *logFile, bool stderrIsTerminal);
constexpr const char *kPipewireLogFile = "pipewire.log";

// pw_init, once a process, with the log as pipewireLogPlan says for the
// environment: off the screen unless asked for.
void initialisePipewire();

} // namespace audiere
