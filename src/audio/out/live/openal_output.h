// OpenAL Soft's own output devices (ALSA, PulseAudio, its wave and null
// drivers, as ALSOFT_DRIVERS and its configuration choose): OpenAL mixes on a
// thread of its own and plays by itself.
#pragma once

#include "audio/out/output.h"

namespace audiere {

extern const OutputOps kOpenalOutput;

} // namespace audiere
