// When each note of a song sounds, in frames at the output rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/bank.h"
#include "formats/songfile.h"

namespace render {

// The longest render made unless asked for more: a day of audio (a pause can
// be 24 days long, and a song of them would take hours and gigabytes).
constexpr std::int64_t kDomyslnyLimitSekund = std::int64_t{24} * 3600;
constexpr std::int64_t kMaxLimitSekund = INT64_C(100000) * 3600;

// "H:MM:SS", "M:SS" or whole seconds, from 1 s to kMaxLimitSekund; false for
// anything else.
bool CzytajCzas(const std::string &tekst, std::int64_t &sekundy);
// "H:MM:SS", the hours as many digits as they take.
std::string PokazCzas(std::int64_t sekundy);

// The frame of a time in milliseconds, rounded to the nearest frame.
std::int64_t Ramka(std::int64_t ms, int czestotliwosc);

// When each note of a song sounds, in frames at the output rate.
struct Nuta {
    std::int64_t ramka; // onset
    int dzwiek;         // index into Plan::dzwieki
};
// One moment of the song in frames: a note starts, a note's key is let go,
// the pedal moves (Chwila, at the output rate).
struct Moment {
    std::int64_t ramka;
    Chwila::Rodzaj rodzaj;
    int dzwiek = 0;           // Start, Puszczenie: index into Plan::dzwieki
    int nuta = 0;             // Start, Puszczenie: the song's note
    bool wcisniety = false;   // Pedal
    float wzmocnienie = 1.0f; // Start: the note's velocity as a gain
};
struct Plan {
    std::vector<std::string> dzwieki; // distinct sound names, in order of first use
    std::vector<Nuta> nuty;           // the notes that sound: up to the one with pause 9999
    std::vector<Moment> chwile;       // every moment, in order (the starts are nuty's)
    std::int64_t koniecPauz = 0;      // where the last pause ends (at a 9999 note: its onset)
    std::vector<int> tlumiki;         // per sound, its damping time from the bank; 0: none
    // Set by ZnajdzDzwieki, one per sound: what is opened (the name itself,
    // or the path beside the song where only there it is), and the path
    // beside the song that was tried in vain (empty when none was).
    std::vector<std::string> pliki, obokUtworu;
};
// Note i starts at the sum of the earlier pauses, rounded once from the
// millisecond sum, so no rounding error adds up along the song.
Plan Zaplanuj(const Utwor &utwor, int czestotliwosc);

// Where each sound is: its name from the working directory, as playback
// opens it; failing that, the same name in the directory of the song file
// (utwor as given), so that a song renders from anywhere.
void ZnajdzDzwieki(Plan &plan, const std::string &utwor);

// The bank file for a song (utwor as given): Bank.tdf of the working
// directory, as the program reads it, else the one beside the song; empty
// when there is none.
std::string PlikBanku(const std::string &utwor);

// The dampers of the song's sounds, from the bank.
void ZnajdzTlumiki(Plan &plan, const Bank &bank);

} // namespace render
