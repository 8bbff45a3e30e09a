// Confing.tdf at start-up and after a change in the options.
#pragma once

#include "formats/confing.h"

// Loads the settings at start-up and checks the colours.
void InitConfing();
// Rewrites Confing.tdf from the settings in memory. On failure it says so,
// and why, on the console, keeps the old file and returns false; the
// settings stay.
bool SaveConfing();
