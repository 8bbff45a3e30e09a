// Confing.tdf at start-up and after a change in the options.
#pragma once

#include "formats/confing.h"

// Loads the settings at start-up and checks the colours.
void InitConfing();
// Saves what this copy changed since it last read or wrote Confing.tdf (the
// fields whose values differ, and wybrane: the fields the user has just
// chosen, even as they were) over what the file holds now, under a lock, so
// that a setting another copy saved meanwhile stays. The other copy's volume
// and shortcuts are taken into memory; its colours only with a colour change
// of this copy, so that the screen never changes colour unasked. On failure
// it says so, and why, on the console, keeps the old file and returns false;
// the settings stay, and the change is still this copy's to save.
bool SaveConfing(unsigned wybrane = 0);
// Forgets what the file held: the next save writes every field, as a copy
// that never read the file would. For a fresh start (the tests' fixtures).
void ZapomnijConfing();
