// Decoded samples into an AL buffer: in place in its own storage where
// OpenAL Soft lets the loader reach it, else through one exact-size copy.
#pragma once

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <sndfile.h>

namespace audiere {

// Decodes the whole file into buffer, as one channel for a mono file when
// keepMono, else as two: in place when it can, with exactly the file's
// frames; through one exact-size copy otherwise, also for a file whose real
// length differs from what its header says or is not given (a cut-off Ogg
// file). False, with the reason given to setOpenFailure, when nothing could
// be stored.
bool fillBuffer(ALuint buffer, SNDFILE *file, const SF_INFO &info, bool keepMono);

} // namespace audiere
