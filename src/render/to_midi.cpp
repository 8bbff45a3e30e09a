/*
 * Turns a song's played notes into MIDI notes and pedal events, and lists the sounds and
 * instruments the file cannot hold. DoMidi takes the start times from the song's run, and a
 * backward pass finds each note's next start of the same sound. Channels come from Kanaly, which
 * remembers each instrument's channel for the whole song. Sound lengths are asked of the callback
 * only for notes without a kept length, once per distinct sound. Pedal changes go to every channel
 * a note used.
 */
#include "render/to_midi.h"

#include <algorithm>
#include <set>

namespace render {

namespace {

// Channels for the instruments, given as the song first plays them.
class Kanaly {
  public:
    // Every instrument starts at kNieMa, so -1 can stand for "no channel" and is also remembered.
    explicit Kanaly(const Bank &bank) : bank_(bank), kanal_(bank.instrumenty.size(), kNieMa) {}
    // The instrument's channel; -1 when none is left (named in bezKanalu once).
    int kanal(int instrument, std::vector<std::string> &bezKanalu) {
        int &k = kanal_[static_cast<std::size_t>(instrument)];
        if (k != kNieMa)
            return k;
        const int program = bank_.instrumenty[static_cast<std::size_t>(instrument)].program;
        if (program == kPerkusja) {
            k = kKanalPerkusji;
        } else if (zajete_ < kKanalyInstrumentow) {
            // Channel 9 is skipped, so the 15 slots are channels 0–8 and 10–15: slot 9 becomes
            // channel 10 and slot 14 becomes channel 15.
            k = zajete_ < kKanalPerkusji ? zajete_ : zajete_ + 1;
            ++zajete_;
        } else {
            // With all 15 taken, the instrument shares with the lowest-numbered instrument that
            // has a non-drum channel and the same program.
            k = -1;
            for (std::size_t i = 0; i < kanal_.size(); ++i)
                if (kanal_[i] >= 0 && kanal_[i] != kKanalPerkusji &&
                    bank_.instrumenty[i].program == program) {
                    k = kanal_[i];
                    break;
                }
            // k is stored as -1, so later calls return at the kNieMa check and the name is pushed
            // only once.
            if (k < 0)
                bezKanalu.push_back(bank_.instrumenty[static_cast<std::size_t>(instrument)].nazwa);
        }
        return k;
    }

  private:
    static constexpr int kNieMa = -2; // not asked for yet
    const Bank &bank_;
    std::vector<int> kanal_;
    int zajete_ = 0;
};

} // namespace

UtworMidi DoMidi(const Utwor &u, const Bank &bank, const DlugoscDzwieku &dlugosc) {
    UtworMidi w;
    const Rozne rozne = RozneDzwieki(u.dzwieki);
    const Przebieg przebieg = PrzebiegUtworu(u);
    w.koniecMs = static_cast<double>(przebieg.koniec);
    std::vector<std::int64_t> start; // the notes that sound, in order
    for (const Chwila &c : przebieg.chwile)
        if (c.rodzaj == Chwila::Start)
            start.push_back(c.ms);
    // Each note's next start of its sound, and each sound's length once asked.
    std::vector<std::int64_t> nastepny(start.size(), -1), ostatni(rozne.nazwy.size(), -1);
    // Walking backwards, ostatni holds the following start of each sound: for starts 0, 400 and
    // 900 of one sound, nastepny becomes 400, 900 and -1.
    for (std::size_t i = start.size(); i-- > 0;) {
        std::int64_t &o = ostatni[static_cast<std::size_t>(rozne.indeksy[i])];
        nastepny[i] = o;
        o = start[i];
    }
    // -2 marks a length not yet asked, which keeps it apart from the callback's -1 for "unknown".
    std::vector<std::int64_t> dlugosci(rozne.nazwy.size(), -2);
    std::vector<bool> nazwany(rozne.nazwy.size(), false);
    Kanaly kanaly(bank);
    std::set<int> uzyte;
    for (std::size_t i = 0; i < start.size(); ++i) {
        const int j = rozne.indeksy[i];
        const DzwiekBanku *d = bank.dzwiek(u.dzwieki[i]);
        const int k = d ? kanaly.kanal(d->instrument, w.bezKanalu) : -1;
        if (!d && !nazwany[static_cast<std::size_t>(j)]) {
            nazwany[static_cast<std::size_t>(j)] = true;
            w.bezNuty.push_back(u.dzwieki[i]);
        }
        if (k < 0) {
            ++w.pominiete;
            continue;
        }
        // A note past the end of the touch data gets default touch.
        const DotykNuty dotyk = i < u.dotyk.nuty.size() ? u.dotyk.nuty[i] : DotykNuty{};
        std::int64_t ms = dotyk.trzymana;
        if (ms == kNieznanaDlugosc) {
            std::int64_t &wlasna = dlugosci[static_cast<std::size_t>(j)];
            if (wlasna == -2)
                wlasna = dlugosc(j);
            // Example: own length 500 ms and the next start 300 ms later gives 300. If the length
            // is unknown and there is no next start, the note lasts to the song's end, never below
            // 0.
            const std::int64_t doNastepnej = nastepny[i] < 0 ? -1 : nastepny[i] - start[i];
            if (wlasna >= 0)
                ms = doNastepnej >= 0 ? std::min(wlasna, doNastepnej) : wlasna;
            else
                ms = doNastepnej >= 0 ? doNastepnej
                                      : std::max<std::int64_t>(0, przebieg.koniec - start[i]);
        }
        // Drum notes are sent with program 0.
        const int program = bank.instrumenty[static_cast<std::size_t>(d->instrument)].program;
        w.nuty.push_back({static_cast<double>(start[i]), static_cast<double>(ms), d->nuta,
                          dotyk.predkosc == kBezPredkosci ? kDomyslnaSila : dotyk.predkosc, k,
                          program == kPerkusja ? 0 : program});
        uzyte.insert(k);
    }
    // One pedal in the program holds every sound: in the file, every channel's.
    if (uzyte.empty())
        uzyte.insert(0);
    // Each pedal moment is written once for each used channel, in channel order.
    for (const Chwila &c : przebieg.chwile)
        if (c.rodzaj == Chwila::Pedal)
            for (int k : uzyte)
                w.pedal.push_back({static_cast<double>(c.ms), k, c.wcisniety ? 127 : 0});
    return w;
}

} // namespace render
