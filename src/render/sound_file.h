// A sound file as the MIDI export and the measure need it: its length, or
// its samples in one channel, opened as every sound is (a regular file only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

// The samples of a sound, its channels averaged into one, at its own rate.
struct Probki {
    std::vector<float> x;
    int czestotliwosc = 0;
};

// The longest part of a sound read for its pitch: the search looks at 2 s.
constexpr double kNajdluzszyPomiarSekund = 30;

// Reads plik (a name as the program holds it, or a path); false with powod
// (code page 852) giving the same account as the screens and the render do.
bool CzytajProbki(const std::string &plik, Probki &probki, std::string &powod);

// How long a sound lasts, in whole ms rounded up; -1 when its file cannot be
// opened or its header does not say.
std::int64_t DlugoscDzwiekuMs(const std::string &plik);

} // namespace render
