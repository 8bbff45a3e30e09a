// Song files (.tsf): title, year, note count, then a file name and a pause in
// milliseconds per note; every field followed by one space.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sys/files.h"

// The pause that ends playback at its note.
constexpr int kKoniecUtworu = 9999;

// A name typed for a song file that holds a control character (a byte below
// 32, or 127): never used as a file name, refused with kNazwaZeSterujacymi.
bool MaZnakSterujacy(const std::string &nazwa);
extern const char kNazwaZeSterujacymi[];

// How one note was played, where the player could tell: how long its key was
// held and how hard it was struck.
constexpr int kNieznanaDlugosc = -1;
constexpr int kBezPredkosci = 0;
struct DotykNuty {
    int trzymana = kNieznanaDlugosc; // ms from its onset to its release
    int predkosc = kBezPredkosci;    // MIDI velocity 1-127
    bool operator==(const DotykNuty &) const = default;
};
// The sustain pedal pressed or let up, ms after the song's first note.
struct ZmianaPedalu {
    int ms = 0;
    bool wcisniety = false;
    bool operator==(const ZmianaPedalu &) const = default;
};
// What a song remembers of the touch, written after the note records, where
// readers of the plain format stop: "@dotyk 1", the note count, per note its
// length in ms or ? and its velocity or -, then the count of pedal changes
// and per change its time in ms and 1 (down) or 0 (up).
struct Dotyk {
    std::vector<DotykNuty> nuty; // one per note; empty: nothing known of them
    std::vector<ZmianaPedalu> pedal;
    // Nothing to keep: every length unknown, no velocity, no pedal.
    bool pusty() const;
    bool operator==(const Dotyk &) const = default;
};
constexpr char kZnacznikDotyku[] = "@dotyk";
constexpr int kWersjaDotyku = 1;

// Writes nazwa + ".tsf" atomically; false when the song could not be saved,
// in which case any old file of that name is left as it was, and powod (when
// given) holds the errno.
// The touch, when given and not empty, follows the notes.
bool ZapiszUtwor(const std::string &nazwa, const std::string &tytul, const std::string &rok, int n,
                 const std::string *dzwieki, const std::int64_t *pauzy, int *powod = nullptr,
                 const Dotyk *dotyk = nullptr);

// ZapiszUtwor that keeps the song it replaces as nazwa.tsf~ beside it (an
// older one replaced); when that cannot be made, neither file is touched
// (platform::writeFileKeepingOld).
platform::SaveKeepingOld ZapiszUtworZKopia(const std::string &nazwa, const std::string &tytul,
                                           const std::string &rok, int n,
                                           const std::string *dzwieki, const std::int64_t *pauzy,
                                           const Dotyk *dotyk = nullptr);

// A song's name as typed, without the .tsf that the file name adds: a name
// typed with it names the same song (moja.tsf is moja).
std::string NazwaUtworu(const std::string &wpisana);
// The file song playback opens for a typed name: the name with .tsf added
// when it lacks it; for a name typed with .tsf that names no file, the
// name.tsf.tsf that earlier versions saved for it, when that one exists.
std::string PlikUtworu(const std::string &wpisana);

// Writes a song as nazwa.tsf, or nazwa-2.tsf, nazwa-3.tsf and so on: under
// the first name that no file has, and never over a file. The file name
// written, or empty when the song could not be saved (powod, when given,
// then holds why).
std::string ZapiszUtworJakoNowy(const std::string &nazwa, const std::string &tytul,
                                const std::string &rok, int n, const std::string *dzwieki,
                                const std::int64_t *pauzy, int *powod = nullptr,
                                const Dotyk *dotyk = nullptr);

struct Utwor {
    std::string tytul; // underscores already turned into spaces
    int rok = 0;
    std::vector<std::string> dzwieki;
    std::vector<int> pauzy;
    Dotyk dotyk; // empty when the file keeps none, or keeps it wrong
    // Where and why the touch the file keeps was passed over ("wiersz 1,
    // kolumna 80: ..."); the song itself is whole.
    std::string pominietyDotyk;
};

enum class Wczytanie {
    Ok,
    BrakPliku, // cannot be opened for reading
    Bledny,    // does not hold a whole song; nothing of it may be played
};

// Reads a song file (name with its extension). For Bledny, blad says where
// and what is wrong ("wiersz L, kolumna C: ..."); for BrakPliku, powod (when
// given) holds why, as platform::readFile gives it.
Wczytanie WczytajUtwor(const std::string &plik, Utwor &utwor, std::string &blad,
                       int *powod = nullptr);

// The same from the file's bytes, without the file system: Ok or Bledny.
Wczytanie CzytajUtwor(std::string_view bajty, Utwor &utwor, std::string &blad);
// The distinct sound names of a song in order of first use (names are equal
// only when their bytes are), and for each note the position of its name
// among them.
struct Rozne {
    std::vector<std::string> nazwy;
    std::vector<int> indeksy;
};
// Counts them in time linear in the song.
Rozne RozneDzwieki(const std::vector<std::string> &dzwieki);

// One moment of a song: the pedal moves, a note's key is let go, a note
// starts; at one time, in that order.
struct Chwila {
    enum Rodzaj { Pedal, Puszczenie, Start } rodzaj = Start;
    std::int64_t ms = 0;    // from the first note's start
    int nuta = 0;           // Puszczenie, Start: which
    bool wcisniety = false; // Pedal: down
};
// The moments of a song in the order they come: every note's start, and
// where its touch is kept, its release and the pedal's changes. A note with
// the pause kKoniecUtworu ends the song at its start: nothing after it comes.
struct Przebieg {
    std::vector<Chwila> chwile;
    std::int64_t koniec = 0;   // where the last pause ends (at such a note: its start)
    bool koniecUtworu = false; // a note with kKoniecUtworu ended it
};
Przebieg PrzebiegUtworu(const Utwor &utwor);

// The bytes ZapiszUtwor writes.
std::string TekstUtworu(const std::string &tytul, const std::string &rok, int n,
                        const std::string *dzwieki, const std::int64_t *pauzy,
                        const Dotyk *dotyk = nullptr);
