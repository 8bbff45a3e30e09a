// The render tool's offline device: a loopback device that mixes only when
// asked, at the rate its opener asks for, and plays nothing by itself.
#pragma once

#include "audio/out/output.h"

namespace audiere {

extern const OutputOps kOfflineOutput;

} // namespace audiere
