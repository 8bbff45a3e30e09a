// Keys.tdf: which key plays which sound file in which level; Levels.tdf: the
// names and descriptions of the levels.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/keysfile.h"

// Fills the key map tables. A missing Keys.tdf, or one without a usable
// count, ends the program; entries cut short keep those before them.
int KeysInit();
// Fills the level tables; returns 0 and leaves no levels when Levels.tdf is
// missing or has no usable count; levels cut short keep those before them.
int LevelsInit();
// Fills the bank from Bank.tdf. Without the file it says nothing and the
// bank stays empty: every sound plays as it always did; a file that cannot
// be used is named with why, and the bank stays empty too. Returns 1 when a
// bank was read.
int BankInit();
