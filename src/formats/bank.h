// Bank.tdf, beside the key map: what each sound is. Its MIDI note, the
// instrument it belongs to (the sounds of one instrument are one playable
// range) and its damper. Records of whitespace-separated fields, each opened
// by its word:
//   instrument NAME PROGRAM DAMPER   PROGRAM: General MIDI program 0-127, or
//                                    perkusja (a drum kit); DAMPER: ms or bez
//   dzwiek FILE NOTE INSTRUMENT DAMPER   NOTE: 0-127; DAMPER: ms, bez, or -
//                                    (the instrument's)
//   pedal KEY                        the sustain pedal's key: one byte, or
//                                    spacja for the space bar
// A sound the file does not name plays as it always did: no note, no damper.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

constexpr char kPlikBanku[] = "Bank.tdf";

// A damper's time to silence; kBezTlumika: the sound rings to its end.
constexpr int kBezTlumika = 0;
constexpr int kNajdluzszyTlumik = 10000;
// A drum kit's program: its notes are General MIDI drum numbers.
constexpr int kPerkusja = -1;

struct Instrument {
    std::string nazwa;
    int program = 0;
    int tlumik = kBezTlumika;
};

struct DzwiekBanku {
    std::string plik;
    int nuta = 0;
    int instrument = 0; // into Bank::instrumenty
    int tlumik = kBezTlumika;
    bool tlumikInstrumentu = true; // written as -: follows the instrument's
};

class Bank {
  public:
    std::vector<Instrument> instrumenty;
    std::vector<DzwiekBanku> dzwieki;
    int pedal = -1; // the pedal key's byte; -1: none

    // The sound of a file name, or null.
    const DzwiekBanku *dzwiek(const std::string &plik) const;
    // The sound an instrument plays at a note, or null.
    const DzwiekBanku *nuta(int instrument, int nuta) const;
    // An instrument by name; -1 when none has it.
    int instrument(const std::string &nazwa) const;
    bool pusty() const { return dzwieki.empty() && instrumenty.empty() && pedal < 0; }
    // After the tables change: indexes them again.
    void zindeksuj();

  private:
    std::unordered_map<std::string, int> pliki_;
    std::unordered_map<int, int> nuty_; // instrument * 128 + note -> sound
};

// Reads the file's bytes; false with blad saying where and what
// ("wiersz 4, kolumna 20: ..."), bank then left as it was.
bool CzytajBank(std::string_view bajty, Bank &bank, std::string &blad);

// The file's text as CzytajBank reads it back: instruments, the pedal, then
// the sounds, one record a line.
std::string TekstBanku(const Bank &bank);
