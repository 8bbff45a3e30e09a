// The key codes the key read delivers that the modes act on: Esc, the
// extended keys' prefix with the arrows' second codes, and the MIDI events
// posted among the keys.
#pragma once

namespace kod {

inline constexpr unsigned char kEsc = 27;
// An extended key: the next read gives its second code.
inline constexpr unsigned char kRozszerzony = 224;

// Second codes after kRozszerzony.
inline constexpr int kStrzalkaWGore = 72;
inline constexpr int kStrzalkaWLewo = 75;
inline constexpr int kStrzalkaWDol = 80;
inline constexpr int kStrzalkaWPrawo = 77;

// MIDI events, past the byte range of the console's codes; the note, its
// velocity and channel are fields of the event. A note on is a Press of
// kMidiNuta, its note off a Release; the sustain pedal going down a Press of
// kMidiPedal, coming up a Release. kMidiZrodla: the keyboards linked changed,
// its velocity says how many are linked now (up to kNajwiecejZrodel), their
// names come from the MIDI input.
inline constexpr int kMidiNuta = 256;
inline constexpr int kMidiPedal = 257;
inline constexpr int kMidiKoniecNut = 258;      // all notes off
inline constexpr int kMidiKoniecDzwiekow = 259; // all sounds off
inline constexpr int kMidiZrodla = 260;
inline constexpr int kNajwiecejZrodel = 255;

constexpr bool CzyMidi(int code) {
    return code >= kMidiNuta && code <= kMidiZrodla;
}

} // namespace kod
