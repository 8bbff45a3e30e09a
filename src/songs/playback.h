// Song playback: plays a song file with the timing it was recorded with.
#pragma once

#include <string>
#include <vector>

struct Utwor;

void PlayPr();
// Plays the song file plik; returns "ALL_OK", "Can't find file!" or "Can't find sound".
std::string Play(const std::string &plik);

struct Rozne;
// RozneDzwieki of the song, with a "Dodano dźwięk nr" line for each note that
// brings in a new name.
Rozne PoliczRozne(const Utwor &u);
