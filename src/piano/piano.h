// Piano mode, and the level list and description it shares with the melody creator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "audio/sound_use.h"
#include "audio/touch.h"
#include "keys/keydecoder.h"

class ZestawDzwiekow;

// Plays the key map until Esc.
void Graj();

// The level list, the current level marked, each level named by the key
// that selects it (1 to 9, then : ; and on); page counts tens of levels.
void Poziomy(int current, int page);
// The description line of a level.
void Opis(int position, int page);

// Moves a level under [ and ]; returns the level.
int ZmienPoziom(int poziom, unsigned char klawisz);
// The level a level key selects, or the level unchanged.
int WybierzPoziom(int poziom, unsigned char klawisz);

// What a mode that plays keeps between its keys: the restarts that wait, the
// dampers with the sustain pedal, and the notes each key still holds down.
// Declared after the sounds, which it refers to.
struct Gra {
    explicit Gra(const ZestawDzwiekow &d);
    ~Gra();
    Gra(const Gra &) = delete;
    Gra &operator=(const Gra &) = delete;
    const ZestawDzwiekow &dzwieki;
    Restarty restarty;
    Tlumiki tlumiki; // its dampers wait for the restarts
    // What the melody creator hears: the name of every sound started (before
    // it starts) with its velocity (0: none), a first auto-repeat undone, a
    // key let go (as klucz names it), the pedal pressed or let up.
    std::function<void(const std::string &, int predkosc)> zagrano;
    std::function<void()> cofnij;
    std::function<void(int klawisz, std::int64_t czas)> puszczono;
    std::function<void(bool wcisniety, std::int64_t czas)> pedal;
    // Key -> the notes its press started, while it is down.
    std::unordered_map<int, std::vector<std::pair<audiere::OutputStream *, int>>> trzymane;
    // The key of the last press: its code, kStrzalka plus an arrow's second
    // code, or kNutaMidi plus a MIDI note's channel * 128 + note; -1 for
    // an event of no key (the pedal, a keyboard come or gone).
    int klucz = -1;
    std::size_t zrodlaMidi = 0; // the MIDI keyboards linked, at the last count
};
// Arrows are told apart from byte keys by their second code added to this,
// MIDI notes by their channel and note added to the other.
constexpr int kStrzalka = 0x100;
constexpr int kNutaMidi = 0x10000;

// The next key of a mode that plays, with the time it arrived and whether it
// repeats a held key or lets it go; the restarts that fall due meanwhile are run.
platform::TimedKey KlawiszGry(Restarty &restarty);

// The key steps piano mode and the melody creator share, in their order:
// [ and ], the sound keys of the current level, the level keys, then an
// arrow after the extended-key prefix (its second code is read here); and
// the pedal's key. A held key's repeat moves levels as a press does but
// starts no sound. A RepeatUndo cancels the restarts its key's sounds still
// wait for, and calls gra.cofnij when the key has a sound there. Returns the
// key as the steps left it: the second code after the prefix.
unsigned char WspolneKlawisze(const platform::TimedKey &klawisz, int &poziom, Gra &gra);

// The next key pressed or repeated; keys let go meanwhile do their part
// (PuszczonyKlawisz) without a redraw.
platform::TimedKey NastepnyKlawisz(Gra &gra);

// The line naming the MIDI keyboards linked, for the screens of the modes
// that play; nothing while none is.
void LiniaMidi();

// A key let go (a Release from KlawiszGry): the notes its press started are
// damped, or held by the pedal; the pedal's key lets the pedal up.
void PuszczonyKlawisz(const platform::TimedKey &klawisz, Gra &gra);
