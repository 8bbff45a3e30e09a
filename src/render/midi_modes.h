// The render tool's MIDI files: a song written as one, one made into a song,
// and the notes of a key map's sounds measured into its bank.
#pragma once

#include "render/command_line.h"

namespace render {

// SONG.tsf to OUT.mid: the exit status, everything said on standard error.
int DoPlikuMidi(const Zlecenie &z, bool strumien, const Zglos &zglos);
// IN.mid to OUT.tsf, on the working directory's bank.
int ZPlikuMidi(const Zlecenie &z, bool strumien, const Zglos &zglos);
// --measure: the sounds of z.klawisze measured into the Bank.tdf beside it,
// what was placed on standard output.
int Zmierz(const Zlecenie &z, const Zglos &zglos);

} // namespace render
