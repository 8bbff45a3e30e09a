// The melody creator: records what is played and saves it as a song file.
#pragma once

#include <string>

// The most notes one recording holds.
constexpr int kLimitNut = 100000;

void Stworz();

// Saves the take the creator holds and has not saved, for an end of input
// before the user could save it (a pipe's end; a terminal hung up, from
// SIGHUP's handling on the program's thread): as nagranie-RRRRMMDD-GGMMSS.tsf
// in the working directory (-2, -3... added, never over a file), with the
// title and year given so far or Nagranie and this year. The shutdown says
// where. The file's full path, or empty when no take with a note was held or
// it could not be saved. Not for a signal handler itself: it allocates and
// writes files.
std::string ZapiszNagranieAwaryjnie();
