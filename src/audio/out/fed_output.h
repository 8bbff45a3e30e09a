// An output that asks for mixed frames from its own thread, as a sound
// server's stream does; OpenAL Soft's own devices play by themselves and
// need none.
#pragma once

#include <functional>

namespace audiere {

// Fills out with frames frames of interleaved stereo floats. Runs on the
// output's real-time thread: it must not wait on a lock that the main
// thread holds for long.
using MixFrames = std::function<void(float *out, int frames)>;

class FedOutput {
  public:
    virtual ~FedOutput() = default; // no call of the mixer after it returns
    // Whether the server has taken frames: sounds started from now on are
    // heard after the output's own latency.
    virtual bool running() = 0;
};

} // namespace audiere
