// Which of PipeWire's ports the program links its MIDI input to, from what
// the registry says of each: the choice without the server, for tests.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A port global as far as linking goes, from its properties.
struct PipewirePort {
    std::uint32_t node = 0; // node.id
    bool output = false;    // port.direction "out"
    bool midi = false;      // format.dsp "8 bit raw midi" (or 1.4.0's "32 bit raw UMP")
    std::string name;       // port.name
    std::string alias;      // port.alias: "client:port" on the MIDI bridge
};

// From the properties (null: absent).
PipewirePort pipewirePort(const char *node, const char *direction, const char *dsp,
                          const char *name, const char *alias);

// A MIDI output of another node than ownNode, and not ALSA's Midi Through,
// which only repeats what others send to it.
bool isMidiSource(const PipewirePort &port, std::uint32_t ownNode);

// Its name for a screen: the alias, else the port's name.
std::string sourceName(const PipewirePort &port);

} // namespace platform
