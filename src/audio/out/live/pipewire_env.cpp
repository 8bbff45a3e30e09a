#include "audio/out/live/pipewire_env.h"

#include <cstdlib>
#include <sys/stat.h>

namespace audiere {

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

} // namespace audiere
