// Standard MIDI Files read and written as bytes, without the file system:
// notes with their times in milliseconds, the sustain pedal, the programs,
// and the first track's name.
//
// A file is read as an instrument hears it played: the tracks merged in time
// order, tempo changes from any track applied to all, every channel's state
// (program, pedal, sounding notes) shared by all tracks. A note off ends the
// earliest note still sounding of its pitch on its channel (first in, first
// out), so a key struck again before its release gets a length for each
// strike in turn; a note on of velocity 0 is a note off; a note never
// released lasts until the file's last event. Formats 0 and 1 are read,
// with ticks per quarter note or SMPTE frames (29 is 30000/1001 a second);
// format 2 is refused. SysEx events are skipped; running status goes on over
// meta and SysEx events; a track without its End of Track event is taken as
// it ends. Memory grows with the file's length only, and nothing past the
// bytes given is read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct NutaMidi {
    double poczatekMs = 0; // onset from the start of the file
    double dlugoscMs = 0;  // from note on to its note off
    int wysokosc = 60;     // MIDI note number, 0..127 (60 is middle C)
    int sila = 64;         // velocity of the strike, 1..127
    int kanal = 0;         // 0..15
    int program = 0;       // General MIDI program in force at the onset, 0..127
};

// A change of the sustain pedal (controller 64): down from 64 on.
struct PedalMidi {
    double czasMs = 0;
    int kanal = 0;
    int wartosc = 0; // 0..127
};

struct Midi {
    std::vector<NutaMidi> nuty;   // by onset; at one time by track, then as in the track
    std::vector<PedalMidi> pedal; // by time
    std::string nazwa;            // the first track's name, its bytes as in the file
    double koniecMs = 0;          // the file's last event: where its longest track ends
};

// What is wrong with a file that does not read.
enum class KodMidi {
    NieMidi,             // does not begin with a MIDI header
    ZlyNaglowek,         // the header is shorter than its 6 bytes, or says no tracks
    Format2,             // independent sequences: no one time line to read
    NieznanyFormat,      // a format number above 2
    ZlyPodzial,          // no ticks per quarter or per frame, or an unknown frame rate
    Uciety,              // the file ends in the middle of a track or another chunk
    DlugoscZaKoncem,     // a track's length runs past the end of the file, its events do not
    PozaSciezka,         // an event runs past the end its track's length gives
    DlugaLiczba,         // a variable-length number of more than 4 bytes
    BrakStatusu,         // a data byte with no status byte before it in its track
    ZlyStatus,           // a status byte no file holds (F1-F6, F8-FE)
    StatusZamiastDanych, // a status byte where a data byte belongs
    ZleTempo,            // a tempo event of fewer than 3 bytes
    BrakSciezki,         // the file ends before all the tracks its header names
    NieSciezka,          // where a track should begin, no chunk does (a length before lied)
};

struct BladMidi {
    KodMidi kod = KodMidi::NieMidi;
    std::size_t bajt = 0; // offset in the file, from 0
    int sciezka = 0;      // the track, from 1; 0 for the header
};

// Reads a file's bytes; false with blad set when they are not a whole file
// that can be read, in which case midi is left as it was. Times are exact
// rationals until each is turned into milliseconds once.
bool CzytajMidi(std::string_view bajty, Midi &midi, BladMidi &blad);

// Says in Polish where and what: "bajt 1234, ścieżka 2: plik się urywa, jest
// niepełny; ...". Code page 852.
std::string OpisBleduMidi(const BladMidi &blad);

// A format 1 file of the notes and pedal changes: a tempo track named by the
// title (code page 852, written as UTF-8), then a track per channel used.
// 500 ticks a quarter at 120 beats a minute, so a tick is a millisecond:
// every time is rounded to the nearest one. A channel plays one program at a
// time: a program change goes before each note whose program differs from
// the one in force. Values outside their ranges are brought into them. Read
// back, the notes are the same, but for strikes of one key on one channel
// that lie one inside another: the file cannot tell their note offs apart.
// The first track ends at koniecMs, or with the last event where that is
// later, so that a reader's koniecMs is the later of the two.
std::string BajtyMidi(const std::string &tytul, const std::vector<NutaMidi> &nuty,
                      const std::vector<PedalMidi> &pedal, double koniecMs = 0);
