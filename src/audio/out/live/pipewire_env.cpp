#include "audio/out/live/pipewire_env.h"

#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <pipewire/pipewire.h>
#include <sys/stat.h>
#include <unistd.h>

namespace audiere {
namespace {

// A log that drops every line, whatever level a configuration file sets.
void dropLog(void *, spa_log_level, const char *, int, const char *, const char *, ...) {}
void dropLogv(void *, spa_log_level, const char *, int, const char *, const char *, va_list) {}
void dropLogt(void *, spa_log_level, const spa_log_topic *, const char *, int, const char *,
              const char *, ...) {}
void dropLogtv(void *, spa_log_level, const spa_log_topic *, const char *, int, const char *,
               const char *, va_list) {}
void dropTopic(void *, spa_log_topic *) {}

spa_log *silentLog() {
    static const spa_log_methods methods = {
        SPA_VERSION_LOG_METHODS, dropLog, dropLogv, dropLogt, dropLogtv, dropTopic};
    static spa_log log = [] {
        spa_log l{};
        l.iface.type = SPA_TYPE_INTERFACE_Log;
        l.iface.version = SPA_VERSION_LOG;
        l.iface.cb.funcs = &methods;
        l.level = SPA_LOG_LEVEL_NONE;
        return l;
    }();
    return &log;
}

// libpipewire writes its log to standard error, the program's screen: it
// stays silent unless a user asks for it with PIPEWIRE_DEBUG, and then goes
// to a file while standard error is the terminal.
void initialiseOnce() {
    PipewireLog plan =
        pipewireLogPlan(std::getenv("PIPEWIRE_DEBUG"), std::getenv("PIPEWIRE_LOG"), isatty(2));
    if (!plan.file.empty())
        setenv("PIPEWIRE_LOG", plan.file.c_str(), 1);
    if (plan.silent)
        pw_log_set_level(SPA_LOG_LEVEL_NONE);
    pw_init(nullptr, nullptr);
    if (plan.silent) {
        pw_log_set(silentLog());
        pw_log_set_level(SPA_LOG_LEVEL_NONE);
    }
}

} // namespace

std::vector<std::string> pipewireSockets(const char *remote, const char *pipewireRuntimeDir,
                                         const char *xdgRuntimeDir, const char *userProfile) {
    const std::string name = remote && *remote ? remote : "pipewire-0";
    if (name[0] == '/')
        return {name};
    std::vector<std::string> paths;
    // A variable set to nothing is set: libpipewire takes it as it is.
    for (const char *dir : {pipewireRuntimeDir, xdgRuntimeDir, userProfile})
        if (dir) {
            paths.push_back(std::string(dir) + "/" + name);
            break;
        }
    paths.push_back("/run/pipewire/" + name);
    return paths;
}

std::vector<std::string> pipewireSocketsFromEnvironment() {
    return pipewireSockets(std::getenv("PIPEWIRE_REMOTE"), std::getenv("PIPEWIRE_RUNTIME_DIR"),
                           std::getenv("XDG_RUNTIME_DIR"), std::getenv("USERPROFILE"));
}

std::string firstSocket(const std::vector<std::string> &paths) {
    for (const std::string &p : paths) {
        struct stat st {};
        if (stat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            return p;
    }
    return "";
}

PipewireLog pipewireLogPlan(const char *debug, const char *logFile, bool stderrIsTerminal) {
    if (!debug || !*debug)
        return {true, ""};
    if ((logFile && *logFile) || !stderrIsTerminal)
        return {false, ""};
    return {false, kPipewireLogFile};
}

void initialisePipewire() {
    static std::once_flag once;
    std::call_once(once, initialiseOnce);
}

} // namespace audiere
