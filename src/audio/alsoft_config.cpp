#include "audio/alsoft_config.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "sys/files.h"

namespace audiere {
namespace {

// OpenAL Soft 1.19 mixes in periods of 1024 frames, which puts tens of
// milliseconds between a key and its sound. Unless the user configured the
// period themselves, the first device open reads a private config with
// 3 periods of 256 frames (about 16 ms). Unless they chose the output's
// channels, it also asks for stereo: every sound is stereo or mono, and
// only on an output known to be stereo can a mono sound be kept as one
// channel. OpenAL Soft reads its configuration once, at that first open,
// and lets ALSOFT_CONF add to (not replace) the user's files.
const char *const kLowLatencyPeriods = "period_size = 256\nperiods = 3\n";

std::string lower(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(std::string_view s) {
    auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos)
        return "";
    return std::string(s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1));
}

std::string env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

// A file that cannot be read sets nothing, as for OpenAL Soft.
AlsoftFacts factsOf(const std::string &path) {
    std::string text;
    return platform::readFile(path, text) == 0 ? parseAlsoftConfig(text) : AlsoftFacts{};
}

} // namespace

AlsoftFacts parseAlsoftConfig(std::string_view text) {
    AlsoftFacts facts;
    bool general = true;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        std::string line = trim(raw.substr(0, raw.find('#')));
        if (!line.empty() && line[0] == '[') {
            general = lower(line) == "[general]";
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = lower(trim(std::string_view(line).substr(0, eq)));
        std::string value = trim(std::string_view(line).substr(eq + 1));
        if ((key == "period_size" || key == "periods") && !value.empty())
            facts.periodSet = true;
        if (general && key == "channels")
            facts.channels = lower(value);
    }
    return facts;
}

std::vector<std::string> userConfigFiles() {
    std::vector<std::string> files = {"/etc/openal/alsoft.conf"};
    std::string dirs = env("XDG_CONFIG_DIRS");
    if (dirs.empty())
        dirs = "/etc/xdg";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (end > start)
            files.push_back(dirs.substr(start, end - start) + "/alsoft.conf");
        start = end + 1;
    }
    std::string home = env("HOME"), configHome = env("XDG_CONFIG_HOME");
    if (!home.empty())
        files.push_back(home + "/.alsoftrc");
    if (configHome.empty() && !home.empty())
        configHome = home + "/.config";
    if (!configHome.empty())
        files.push_back(configHome + "/alsoft.conf");
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, n);
        files.push_back(path.substr(0, path.rfind('/') + 1) + "alsoft.conf");
    }
    return files;
}

// OpenAL Soft 1.19 cannot say what a device puts out: stereoOutput takes the
// configuration's word (ALSA, PulseAudio and the file outputs honour it; a
// device that refused stereo would make mono sounds 4.5 dB too loud).
PrivateConfig installLowLatencyConfig() {
    std::vector<std::string> files = userConfigFiles();
    const char *userConf = std::getenv("ALSOFT_CONF");
    if (userConf)
        files.push_back(userConf);
    bool periodSet = false;
    std::string channels;
    for (const std::string &f : files) {
        AlsoftFacts facts = factsOf(f);
        periodSet = periodSet || facts.periodSet;
        if (!facts.channels.empty())
            channels = facts.channels;
    }
    PrivateConfig result{"", channels == "stereo"};
    if (userConf || (periodSet && !channels.empty()))
        return result;
    std::string text = std::string("[general]\n") + (periodSet ? "" : kLowLatencyPeriods) +
                       (channels.empty() ? "channels = stereo\n" : "");
    std::string tmp = env("TMPDIR");
    std::string path = (tmp.empty() ? "/tmp" : tmp) + "/brzdekomat-alsoft-XXXXXX";
    int fd = mkstemp(path.data());
    bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0)
        close(fd);
    if (!ok || setenv("ALSOFT_CONF", path.c_str(), 1) != 0) {
        if (fd >= 0)
            unlink(path.c_str());
        return result;
    }
    result.path = path;
    result.stereoOutput = result.stereoOutput || channels.empty();
    return result;
}

// Programs started later must not inherit a name of a deleted file.
void removeLowLatencyConfig(const std::string &path) {
    if (path.empty())
        return;
    unsetenv("ALSOFT_CONF");
    unlink(path.c_str());
}

} // namespace audiere
