// How a sound fades to silence: a damper coming down on its string, or a
// stop that rounds the wave off instead of cutting it.
#pragma once

#include <cstdint>

namespace audiere {

enum class Fade {
    Damper, // over the sound's damping time: the level falls evenly in dB
    Quick,  // over kQuickFadeMs: w, Esc, the restart of a ringing sound
};

// Long enough that no stop is heard as a click, short enough that it is heard
// as the stop itself.
constexpr int kQuickFadeMs = 5;

// The gain t frames into a fade that lasts n frames: 1 at its start, falling
// to exactly 0 at its end (and 0 after it).
float fadeGain(Fade fade, std::int64_t t, std::int64_t n);

// The frames between the points where a fade's gain is set (a millisecond);
// the mixer runs the gain in a straight line from one point to the next.
int fadeStep(int rate);

// A fade of ms milliseconds in frames at rate, at least one step.
std::int64_t fadeFrames(int ms, int rate);

} // namespace audiere
