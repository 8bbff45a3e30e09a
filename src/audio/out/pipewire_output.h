// A playback stream on PipeWire's native API: stereo floats at kPipewireRate,
// asking the server for a quantum of kPipewireQuantum frames while it lives.
#pragma once

#include <memory>
#include <string>

#include "audio/out/fed_output.h"

namespace audiere {

constexpr int kPipewireRate = 48000;
constexpr int kPipewireQuantum = 256; // 5.3 ms at kPipewireRate
// The stream thread's real-time priority, where the system grants one: what
// PipeWire's own clients ask for (client.conf's rt.prio), below the server's
// threads.
constexpr int kPipewireRealtimePriority = 83;

// Null, with the reason in error, when no PipeWire server answers within a
// short bound. Destroying the output gives the server its quantum back.
std::unique_ptr<FedOutput> openPipewireOutput(MixFrames mix, std::string &error);

} // namespace audiere
