// One sound as the modes and the render tool use it: opened from its file,
// set to a volume, started from its beginning, and why it did not open.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio.h"
#include "audio/open_reason.h"

// Opens one whole sound from a file; null when the file cannot be played or
// there is no device (the file is checked all the same).
audiere::OutputStreamPtr OtworzDzwiek(audiere::AudioDevice *urzadzenie, const std::string &plik);

// True for a null sound whose file cannot be played (not one that only
// lacked a device): asked right after OtworzDzwiek.
bool NieDoZagrania(const audiere::OutputStreamPtr &dzwiek);

// The volume of glosnosc / 10, repeat off: each sound plays once and ends.
void UstawGlosnosc(audiere::OutputStream *dzwiek, int glosnosc);

// Starts a sound from its beginning: a playing one is reset, a stopped one
// played; a missing one is skipped.
void Wyzwol(audiere::OutputStream *dzwiek);

// How long a playing sound waits before it restarts under a key, so that the
// ear hears the restart.
constexpr int kCzekanieNaRestart = 50;

// The restarts of playing sounds, each kCzekanieNaRestart after its key, held
// aside so that the wait holds up no other key: the modes run them while
// they wait for keys.
class Restarty {
  public:
    // Starts a sound from its beginning: a stopped one at once, a playing one
    // when the wait after its key (pressed at czas) is over.
    void wyzwol(audiere::OutputStream *dzwiek, std::int64_t czas);
    // Forgets the restart that waits for a sound that was stopped.
    void anuluj(const audiere::OutputStream *dzwiek);
    // Runs the restarts due by teraz; returns when the next one is due, or -1.
    std::int64_t wykonaj(std::int64_t teraz);

  private:
    std::vector<std::pair<std::int64_t, audiere::OutputStream *>> czekajace_;
};
