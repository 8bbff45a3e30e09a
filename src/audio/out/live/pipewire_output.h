// A playback stream on PipeWire's native API: stereo floats at kPipewireRate,
// asking the server for a quantum of kPipewireQuantum frames while it lives;
// and the output that plays through it the frames of a loopback device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/out/output.h"

namespace audiere {

constexpr int kPipewireRate = 48000;
constexpr int kPipewireQuantum = 256; // 5.3 ms at kPipewireRate
// The stream thread's real-time priority, where the system grants one: what
// PipeWire's own clients ask for (client.conf's rt.prio), below the server's
// threads.
constexpr int kPipewireRealtimePriority = 83;
// The program's nodes, the stream and the MIDI input's, are one group: the
// server runs them in the same cycles, on one driver's clock.
constexpr const char *kPipewireNodeGroup = "brzdekomat";

// Why no stream plays: the step that failed, the errno where the system or
// libpipewire gave one, and the server's own words where it said any.
struct PipewireFailure {
    enum class Step {
        None,
        NoSocket, // no server's socket where libpipewire looks (not tried)
        Thread,   // the client's own thread did not start
        Context,  // no client context (its configuration, client.conf)
        Connect,  // the socket did not take the connection
        NoAnswer, // connected, but the server did not answer in time
        Gone,     // the server closed the connection or refused the client
        Stream,   // the server refused the stream
    } step = Step::None;
    int errnum = 0;
    std::string message;
    std::string socket; // the server's socket that was found, if any
};

class PipewireOutput {
  public:
    virtual ~PipewireOutput() = default; // no call of the mixer after it returns
    // Starts the stream that takes frames from mix; false, with the failure,
    // when the server refuses it. Called once.
    virtual bool play(MixFrames mix, PipewireFailure &failure) = 0;
    // Whether the server has taken frames.
    virtual bool running() = 0;
};

// A connection to the server, once it has answered within a short bound;
// null with the failure otherwise. Destroying the output gives the server
// its quantum back.
std::unique_ptr<PipewireOutput> connectPipewire(PipewireFailure &failure);

// Why no stream plays, in Polish, naming the output: "PipeWire: ...".
// sockets: where the server's socket was looked for.
std::string pipewireNoOutput(const PipewireFailure &failure,
                             const std::vector<std::string> &sockets);

// The output: the server is asked first, so that a machine without one
// makes no loopback device it cannot use.
extern const OutputOps kPipewireOutput;

} // namespace audiere
