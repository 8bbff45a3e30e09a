// A song's sounds mixed by OpenAL Soft on a loopback device.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/audio.h"
#include "audio/touch.h"
#include "render/blad.h"
#include "render/plan.h"

namespace render {

// The sounds of a song on a loopback device, mixed by OpenAL Soft as playback
// mixes them.
class Mikser {
  public:
    // Opens the device and every distinct sound of the plan (playback loads
    // them all, those after a 9999 note too) at volume glosnosc / 10.
    bool otworz(const Plan &plan, int czestotliwosc, int glosnosc, Blad &blad);
    // Frames in the whole file: until the last sound has ended or the last
    // pause has passed, whichever is later.
    std::int64_t dlugosc() const { return dlugosc_; }
    std::int64_t pozycja() const { return pozycja_; }
    // Mixes the next frames (at most n, stereo interleaved) into out; 0 at the end.
    int dalej(float *out, int n);

  private:
    int wybrzmij(float *out, int n);
    void chwila(const Moment &m);
    std::int64_t koniecDzwieku(std::size_t j, std::int64_t dlugosc) const;
    Plan plan_;
    audiere::AudioDevicePtr urzadzenie_;
    std::vector<audiere::OutputStreamPtr> dzwieki_;
    Tlumiki tlumiki_;
    std::vector<int> numery_; // each note's number with the dampers
    int krok_ = 1;            // frames between the points of a fade
    int czestotliwosc_ = 0;
    std::int64_t dlugosc_ = 0, pozycja_ = 0;
    std::size_t nastepna_ = 0;
    std::vector<float> ogon_; // rung-out frames not yet handed out
    std::int64_t cisza_ = 0;  // silent frames rendered after them
};

} // namespace render
