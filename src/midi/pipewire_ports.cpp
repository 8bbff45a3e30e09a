#include "midi/pipewire_ports.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

bool startsWith(const std::string &s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

PipewirePort pipewirePort(const char *node, const char *direction, const char *dsp,
                          const char *name, const char *alias) {
    PipewirePort p;
    char *end = nullptr;
    unsigned long id = node ? std::strtoul(node, &end, 10) : 0;
    p.node = node && *node && end && !*end ? static_cast<std::uint32_t>(id) : UINT32_MAX;
    p.output = direction && std::strcmp(direction, "out") == 0;
    // PipeWire 1.4.0-1.4.3 show the bridge's ports as UMP; an input of raw
    // MIDI gets their messages converted.
    p.midi =
        dsp && (std::strcmp(dsp, "8 bit raw midi") == 0 || std::strcmp(dsp, "32 bit raw UMP") == 0);
    p.name = name ? name : "";
    p.alias = alias ? alias : "";
    return p;
}

bool isMidiSource(const PipewirePort &port, std::uint32_t ownNode) {
    // The bridge names its ports after the sequencer's client and port:
    // "Midi Through:(capture_0) Midi Through Port-0", alias
    // "Midi Through:Midi Through Port-0".
    constexpr std::string_view through = "Midi Through";
    return port.output && port.midi && port.node != ownNode && port.node != UINT32_MAX &&
           !startsWith(port.name, through) && !startsWith(port.alias, through);
}

std::string sourceName(const PipewirePort &port) {
    return port.alias.empty() ? port.name : port.alias;
}

} // namespace platform
