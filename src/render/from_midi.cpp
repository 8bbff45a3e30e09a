/*
 * Turns a parsed MIDI file into the parts of a song on a bank. ZMidi asks Wybor for each note's
 * sound and records the notes it cannot place with dodajBrak. It then builds the pauses from
 * rounded onsets and the touch from note lengths, velocities and the pedal state merged by
 * pedal(). NazwaNuty names pitches for messages, and TytulZMidi makes the song's title.
 */
#include "render/from_midi.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "text/charset.h"

namespace render {

const char kBrakPerkusji[] = "perkusja (bank nie ma instrumentu z programem perkusja)";
const char kBrakInstrumentu[] = "instrument (bank nie ma instrumentu z wysokościami)";

namespace {

// Clamping to ±1e15 before llround keeps the rounded value inside int64, so huge times still give
// a bounded number.
std::int64_t ms(double t) {
    return std::llround(std::clamp(t, -1e15, 1e15));
}

// Negative values become 0 and values past INT_MAX become INT_MAX; used for lengths and pedal
// times.
int doInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, INT_MAX));
}

// Which instruments play a note: a channel's candidates in bank order.
class Wybor {
  public:
    // Indexes each instrument once. Drum kits (program kPerkusja) go in one list and the rest by
    // program, keeping bank order within each list. pierwszy_ remembers the first pitched
    // instrument as the fallback.
    explicit Wybor(const Bank &bank) : bank_(bank) {
        for (std::size_t i = 0; i < bank.instrumenty.size(); ++i) {
            const int p = bank.instrumenty[i].program;
            (p == kPerkusja ? perkusje_ : programy_[p]).push_back(static_cast<int>(i));
            if (p != kPerkusja && pierwszy_ < 0)
                pierwszy_ = static_cast<int>(i);
        }
    }
    // The sound for the note, or null with the instrument to name.
    const DzwiekBanku *dzwiek(const NutaMidi &n, std::string &kto) const {
        // Holds the fallback instrument when the note's program has none; kandydaci may point at
        // it, so it must live for the whole call.
        std::vector<int> jeden;
        const std::vector<int> *kandydaci = &perkusje_;
        // Channel index 9 is MIDI channel 10, the drum channel; it never falls back to a pitched
        // instrument, so a bank without drum kits leaves it with no candidate.
        if (n.kanal != 9) {
            // Programs outside 0..127 are clamped so the array index stays in range.
            kandydaci = &programy_[std::clamp(n.program, 0, 127)];
            if (kandydaci->empty() && pierwszy_ >= 0)
                jeden.push_back(pierwszy_);
            if (kandydaci->empty())
                kandydaci = &jeden;
        }
        // The first candidate in bank order whose sounds include this pitch wins.
        for (int i : *kandydaci)
            if (const DzwiekBanku *d = bank_.nuta(i, n.wysokosc))
                return d;
        // The missing sound is charged to the first candidate; with no candidate at all, the
        // message says which kind of instrument the bank lacks.
        kto = !kandydaci->empty()
                  ? bank_.instrumenty[static_cast<std::size_t>(kandydaci->front())].nazwa
              : n.kanal == 9 ? kBrakPerkusji
                             : kBrakInstrumentu;
        return nullptr;
    }

  private:
    const Bank &bank_;
    std::vector<int> perkusje_, programy_[128];
    int pierwszy_ = -1;
};

// Counts repeats of one instrument and pitch in a single entry, so a pitch missing 40 times gives
// one entry with ile 40; entries keep the order their pair was first met.
void dodajBrak(std::vector<BrakDzwieku> &braki, const std::string &kto, int wysokosc) {
    for (BrakDzwieku &b : braki)
        if (b.instrument == kto && b.wysokosc == wysokosc) {
            ++b.ile;
            return;
        }
    braki.push_back({kto, wysokosc, 1});
}

// The pedal down while any channel's is, from the first note on; changes
// before it, or at one ms, come down to the last.
std::vector<ZmianaPedalu> pedal(const std::vector<PedalMidi> &zmiany, std::int64_t od) {
    std::vector<ZmianaPedalu> wynik;
    // Whether each of the 16 channels holds its pedal down (1) or not. ile counts the channels
    // down, so one channel lifting does not lift the merged pedal while another holds it.
    int wcisniete[16] = {};
    int ile = 0;
    bool stan = false;
    for (const PedalMidi &z : zmiany) {
        const int k = std::clamp(z.kanal, 0, 15);
        // A controller value of 64 or more is down, below 64 is up.
        const int teraz = z.wartosc >= 64 ? 1 : 0;
        ile += teraz - wcisniete[k];
        wcisniete[k] = teraz;
        // Only a change of the merged state is recorded; repeats, and changes that another channel
        // masks, are dropped.
        if ((ile > 0) == stan)
            continue;
        stan = ile > 0;
        // Times count from the first placed note, and doInt turns any earlier time into 0.
        const int t = doInt(ms(z.czasMs) - od);
        // Two changes in the same ms cancel: the earlier one is removed instead of the new one
        // being added, so down then up at 0 leaves nothing. Changes are taken in the order given.
        if (!wynik.empty() && wynik.back().ms == t)
            wynik.pop_back();
        else
            wynik.push_back({t, stan});
    }
    return wynik;
}

} // namespace

UtworZMidi ZMidi(const Midi &midi, const Bank &bank) {
    UtworZMidi u;
    const Wybor wybor(bank);
    std::vector<std::int64_t> starty, konce;
    for (const NutaMidi &n : midi.nuty) {
        std::string kto;
        const DzwiekBanku *d = wybor.dzwiek(n, kto);
        // A note with no sound is counted and left out, so dzwieki, starty, konce and dotyk.nuty
        // stay parallel, one entry per placed note.
        if (!d) {
            dodajBrak(u.braki, kto, n.wysokosc);
            ++u.pominiete;
            continue;
        }
        u.dzwieki.push_back(d->plik);
        starty.push_back(ms(n.poczatekMs));
        // Start and end are each rounded once, so a note's length is the difference of two rounded
        // times, clamped to 0..INT_MAX; velocity is kept in 1..127.
        konce.push_back(ms(n.poczatekMs + n.dlugoscMs));
        u.dotyk.nuty.push_back({doInt(konce.back() - starty.back()), std::clamp(n.sila, 1, 127)});
    }
    // With no note placed, the song gets no pauses and no pedal.
    if (starty.empty())
        return u;
    // Whole ms from the first note; a pause of 9999 would end the song there.
    std::int64_t przesuniecie = 0;
    for (std::size_t i = 0; i < starty.size(); ++i) {
        // The last pause runs to the file's end, or is 0 when that end lies before its onset.
        const std::int64_t dalej =
            i + 1 < starty.size() ? starty[i + 1] : std::max(starty[i], ms(midi.koniecMs));
        std::int64_t p = dalej - starty[i] + przesuniecie;
        przesuniecie = 0;
        // Example: onsets 0, 9999 and 10500 give a first pause of 9999, made 9998 with 1 carried,
        // so the second becomes 501 + 1 = 502 and the third note still starts at 10500. A last
        // pause of 9999 has nothing to carry into, so it grows to 10000 instead.
        if (p == kKoniecUtworu) {
            p = i + 1 < starty.size() ? p - 1 : p + 1;
            przesuniecie = 1;
        }
        // Pauses past INT_MAX are capped.
        u.pauzy.push_back(std::min<std::int64_t>(p, INT_MAX));
    }
    std::vector<PedalMidi> zmiany = midi.pedal;
    u.dotyk.pedal = pedal(zmiany, starty.front());
    return u;
}

std::string NazwaNuty(int wysokosc) {
    static const char *const nazwy[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                        "F#", "G",  "G#", "A",  "A#", "B"};
    const int w = std::clamp(wysokosc, 0, 127);
    // The octave is w / 12 - 1, so 60 gives "C4 (60)" and 0 gives "C-1 (0)"; pitches outside
    // 0..127 are named as the nearer end.
    return std::string(nazwy[w % 12]) + std::to_string(w / 12 - 1) + " (" + std::to_string(w) + ")";
}

std::string TytulZMidi(const std::string &nazwa, const std::string &zapasowy) {
    std::string t = platform::utf8ToCp852(nazwa);
    // The fallback is used only when the name converts to nothing.
    if (t.empty())
        t = zapasowy;
    for (char &c : t)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7F')
            c = '_';
    return t;
}

} // namespace render
