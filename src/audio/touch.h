// How a note is played, beyond starting its sound: how hard (its velocity,
// as a gain), and how it ends (the damper when its key is let go, held off
// by the sustain pedal).
#pragma once

#include <functional>
#include <unordered_map>

#include "audio/audio.h"

// A note's velocity 1-127 as a gain of its sound, 1 at full velocity; no
// velocity (0) is full. The gain falls 40 log10(v / 127) dB, as General MIDI
// synthesisers take it: velocity 64 is some 12 dB under full, 32 some 24 dB.
float WzmocnienieNuty(int predkosc);

// The dampers of a mode's sounds and the sustain pedal that holds them up.
// Each start of a sound is a note of its own, numbered, so that letting go
// of an earlier note of a sound never damps a later one.
class Tlumiki {
  public:
    // How a damper comes down; by default the sound's fadeOut.
    using Tlum = std::function<void(audiere::OutputStream *, int ms)>;
    Tlumiki();
    explicit Tlumiki(Tlum tlum) : tlum_(std::move(tlum)) {}

    // Sound d starts a note, whose damper takes tlumikMs (0: none); the note's
    // number for puszczona.
    int zagrana(audiere::OutputStream *d, int tlumikMs);
    // The note's key let go: its damper comes down now, or when the pedal
    // comes up. Nothing for a note its sound no longer plays.
    void puszczona(audiere::OutputStream *d, int nuta);
    // Pressed: notes let go ring on. Let up: every note let go meanwhile is damped.
    void pedal(bool wcisniety);
    bool pedal() const { return pedal_; }
    // Every note let go at once (a keyboard's all notes off).
    void wszystkiePuszczone();

  private:
    struct Nuta {
        int numer = 0;
        int tlumik = 0;
        bool trzymana = false; // its key still down
    };
    Tlum tlum_;
    std::unordered_map<audiere::OutputStream *, Nuta> nuty_;
    int ostatnia_ = 0;
    bool pedal_ = false;
};
