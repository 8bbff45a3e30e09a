// brzdekomat-render: a song file rendered to an audio file, with the sounds,
// the reader and the mixing of song playback, on a device that mixes on demand.
// The whole tool, for its main and its tests.
#pragma once

#include "render/audio_formats.h"
#include "render/blad.h"
#include "render/command_line.h"
#include "render/midi_modes.h"
#include "render/mixer.h"
#include "render/outfile.h"
#include "render/plan.h"
#include "render/progress.h"
