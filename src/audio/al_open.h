// Which device opens: an OpenAL Soft device on one output, or on the first of
// the outputs the program chooses that gives one.
#pragma once

#include <AL/alc.h>
#include <vector>

#include "audio/al_device.h"
#include "audio/out/output.h"

namespace audiere::al {

// A loopback device that renders stereo floats at rate; null when OpenAL
// lacks the extension or the format.
ALCdevice *openLoopbackAlc(int rate);

// A device on the output: OpenAL Soft's own output device, or a loopback
// device that renders stereo floats at the output's rate (at rate, for an
// output that takes the rate asked for). Null with the reason recorded.
Device *openDeviceOn(const OutputOps &ops, int rate = 0);

// A device on the first of outputs that gives one; without any, the account
// names each output tried.
AudioDevice *openFirstOf(const std::vector<const OutputOps *> &outputs);

} // namespace audiere::al
