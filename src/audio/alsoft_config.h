// OpenAL Soft's configuration: what the user's files set, and the private
// low-latency configuration the first device open reads when they leave it to us.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace audiere {

// What one configuration file says about the output.
struct AlsoftFacts {
    bool periodSet = false; // period_size or periods given a value, in any section
    std::string channels;   // [general] (or no section) channels, the last one, lower case
};
// The pure parser: sections, keys and values in any case, # comments.
AlsoftFacts parseAlsoftConfig(std::string_view text);

// The files OpenAL Soft 1.19 reads before ALSOFT_CONF, as its log lists them.
std::vector<std::string> userConfigFiles();

struct PrivateConfig {
    std::string path;          // "" when the user's own configuration stands
    bool stereoOutput = false; // whether every device but a loopback one puts out stereo
};
// Writes the private config and points ALSOFT_CONF at it.
PrivateConfig installLowLatencyConfig();
// Once OpenAL has read it, the private config goes, and so does the variable.
void removeLowLatencyConfig(const std::string &path);

} // namespace audiere
