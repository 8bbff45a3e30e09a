// The gain that brings a centred mono sound up to its file's level on a
// stereo output, measured once on a loopback device; 0 when it cannot be found.
#pragma once

namespace audiere {

float monoGain();

} // namespace audiere
