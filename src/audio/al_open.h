// Which device opens: OpenAL Soft's own output, a loopback device, or a
// loopback device whose frames a PipeWire stream takes, as the environment
// and the servers that answer decide.
#pragma once

#include <AL/alc.h>

#include "audio/al_device.h"

namespace audiere::al {

// A loopback device that renders stereo floats at rate; null when OpenAL
// lacks the extension or the format.
ALCdevice *openLoopbackAlc(int rate);

// rate 0: the default output device; otherwise a loopback device that
// renders stereo floats at that rate. Null with the reason recorded.
Device *openAlDevice(int rate);

// The output the environment and the servers choose.
AudioDevice *openOutputDevice();

} // namespace audiere::al
