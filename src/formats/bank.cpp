/*
 * Reads and writes a bank: instruments, sounds each tied to a file, a MIDI note and an instrument,
 * and an optional pedal key. CzytajBank decodes the data file, and Czytnik reads records one at a
 * time into a new Bank, linking each sound to its instrument by name only after every record is
 * read. The file and note indexes are built next, and the caller's bank is replaced only on
 * success. TekstBanku writes instruments, the pedal and then the sounds back as records.
 */
#include "formats/bank.h"

#include <sstream>
#include <unordered_set>
#include <utility>

#include "formats/datafile.h"
#include "text/tokenizer.h"

const DzwiekBanku *Bank::dzwiek(const std::string &plik) const {
    auto it = pliki_.find(plik);
    // The pointer stays valid only while dzwieki is not changed.
    return it == pliki_.end() ? nullptr : &dzwieki[it->second];
}

const DzwiekBanku *Bank::nuta(int instrument, int nuta) const {
    // Notes run 0 to 127, so instrument * 128 + note is unique: instrument 2, note 60 gives 316.
    auto it = nuty_.find(instrument * 128 + nuta);
    return it == nuty_.end() ? nullptr : &dzwieki[it->second];
}

int Bank::instrument(const std::string &nazwa) const {
    for (std::size_t i = 0; i < instrumenty.size(); ++i)
        if (instrumenty[i].nazwa == nazwa)
            return static_cast<int>(i);
    return -1;
}

void Bank::zindeksuj() {
    pliki_.clear();
    nuty_.clear();
    for (std::size_t i = 0; i < dzwieki.size(); ++i) {
        // emplace keeps the first sound on a repeated key; the reader rejects repeats before this.
        pliki_.emplace(dzwieki[i].plik, static_cast<int>(i));
        nuty_.emplace(dzwieki[i].instrument * 128 + dzwieki[i].nuta, static_cast<int>(i));
    }
}

namespace {

constexpr char kBez[] = "bez";
constexpr char kJakInstrument[] = "-";
constexpr char kSpacja[] = "spacja";

// A sound's instrument is named before all instruments may be known: it is
// found when the file has been read, and a fault then points at the name.
struct Odwolanie {
    std::string nazwa;
    platform::Position at;
};

class Czytnik {
  public:
    explicit Czytnik(std::string_view tekst) : pola_(tekst) {}
    bool czytaj(Bank &b);
    const std::string &blad() const { return pola_.blad(); }

  private:
    bool tlumik(const std::string &co, int &ms, bool mozeInstrumentu, bool &instrumentu);
    bool instrument(Bank &b);
    bool dzwiek(Bank &b);
    bool pedal(Bank &b);
    bool powiaz(Bank &b);

    PolaPliku pola_;
    std::vector<Odwolanie> odwolania_;
    std::vector<platform::Position> nuty_; // where each sound's note stands
    std::unordered_set<std::string> pliki_;
    std::unordered_map<std::string, int> instrumenty_;
    bool bylPedal_ = false;
};

bool Czytnik::tlumik(const std::string &co, int &ms, bool mozeInstrumentu, bool &instrumentu) {
    std::string pole;
    if (!pola_.slowo(co, pole))
        return false;
    // The dash counts only where an instrument's damper can be taken, that is for a sound; for an
    // instrument it falls through to the number check and is refused. Both the dash and the word
    // give kBezTlumika here, and powiaz puts the instrument's value in for the dash.
    instrumentu = mozeInstrumentu && pole == kJakInstrument;
    if (instrumentu || pole == kBez) {
        ms = kBezTlumika;
        return true;
    }
    int v = 0;
    // A number outside 1 to kNajdluzszyTlumik, like a word that is no number, makes the error,
    // which lists the words allowed in this place.
    if (platform::parseInt32(pole, v) != platform::NumberRead::Ok || v < 1 || v > kNajdluzszyTlumik)
        return pola_.zle(co + " (\"" + Cytat(pole) + "\") musi być czasem w ms od 1 do " +
                         std::to_string(kNajdluzszyTlumik) + ", słowem " + kBez +
                         (mozeInstrumentu ? std::string(" albo ") + kJakInstrument : ""));
    ms = v;
    return true;
}

bool Czytnik::instrument(Bank &b) {
    Instrument i;
    const std::string nr = " instrumentu nr " + std::to_string(b.instrumenty.size() + 1);
    if (!pola_.slowo("nazwa" + nr, i.nazwa))
        return false;
    // An instrument's index is its place in instrumenty; a name used twice is refused.
    if (!instrumenty_.try_emplace(i.nazwa, static_cast<int>(b.instrumenty.size())).second)
        return pola_.zle("instrument " + Cytat(i.nazwa) + " jest już zadeklarowany");
    std::string program;
    if (!pola_.slowo("program" + nr, program))
        return false;
    if (program == "perkusja") {
        i.program = kPerkusja;
    } else if (platform::parseInt32(program, i.program) != platform::NumberRead::Ok ||
               i.program < 0 || i.program > 127) {
        return pola_.zle("program" + nr + " (\"" + Cytat(program) +
                         "\") musi być numerem programu General MIDI od 0 do 127 albo słowem "
                         "perkusja");
    }
    bool nieuzyte = false;
    // An instrument cannot take another's damper, so the flag is never used.
    if (!tlumik("tłumik" + nr, i.tlumik, false, nieuzyte))
        return false;
    b.instrumenty.push_back(std::move(i));
    return true;
}

bool Czytnik::dzwiek(Bank &b) {
    DzwiekBanku d;
    const std::string nr = " dźwięku nr " + std::to_string(b.dzwieki.size() + 1);
    if (!pola_.slowo("nazwa pliku" + nr, d.plik))
        return false;
    // File names are unique, as Bank::dzwiek finds a sound by its file.
    if (!pliki_.insert(d.plik).second)
        return pola_.zle("dźwięk " + Cytat(d.plik) + " jest już opisany");
    if (!pola_.liczba("nuta MIDI" + nr, d.nuta, 0, 127))
        return false;
    // The note's place is kept for the error powiaz reports when a note is used twice.
    const platform::Position nuta = pola_.miejsce();
    Odwolanie o;
    if (!pola_.slowo("instrument" + nr, o.nazwa))
        return false;
    o.at = pola_.miejsce();
    if (!tlumik("tłumik" + nr, d.tlumik, true, d.tlumikInstrumentu))
        return false;
    // odwolania_, nuty_ and dzwieki grow together and only after every field is read, so index i
    // means the same sound in all three.
    odwolania_.push_back(std::move(o));
    nuty_.push_back(nuta);
    b.dzwieki.push_back(std::move(d));
    return true;
}

bool Czytnik::pedal(Bank &b) {
    std::string klawisz;
    if (!pola_.slowo("klawisz pedału", klawisz))
        return false;
    if (bylPedal_)
        return pola_.zle("pedał ma już klawisz");
    bylPedal_ = true;
    if (klawisz == kSpacja) {
        b.pedal = ' ';
        return true;
    }
    if (klawisz.size() != 1)
        return pola_.zle("klawisz pedału (\"" + Cytat(klawisz) +
                         "\") musi być jednym znakiem albo słowem " + kSpacja);
    // Through unsigned char, a byte above 127 stays positive, since a pedal of 0 or more marks a
    // key as set.
    b.pedal = static_cast<unsigned char>(klawisz[0]);
    return true;
}

// Each sound to its instrument, and no note of an instrument twice.
bool Czytnik::powiaz(Bank &b) {
    std::unordered_map<int, std::size_t> nuty;
    for (std::size_t i = 0; i < b.dzwieki.size(); ++i) {
        DzwiekBanku &d = b.dzwieki[i];
        auto znany = instrumenty_.find(odwolania_[i].nazwa);
        if (znany == instrumenty_.end())
            return pola_.zle(odwolania_[i].at, "instrument " + Cytat(odwolania_[i].nazwa) +
                                                   " nie jest zadeklarowany (brak rekordu "
                                                   "instrument " +
                                                   Cytat(odwolania_[i].nazwa) + ")");
        d.instrument = znany->second;
        if (d.tlumikInstrumentu)
            d.tlumik = b.instrumenty[d.instrument].tlumik;
        // A repeated note is reported at the later sound's note, naming the sound that holds it
        // first.
        auto [it, nowa] = nuty.try_emplace(d.instrument * 128 + d.nuta, i);
        if (!nowa)
            return pola_.zle(nuty_[i], "nuta " + std::to_string(d.nuta) + " instrumentu " +
                                           Cytat(odwolania_[i].nazwa) + " ma już dźwięk " +
                                           Cytat(b.dzwieki[it->second].plik));
    }
    return true;
}

bool Czytnik::czytaj(Bank &b) {
    std::string slowo;
    while (pola_.nastepne(slowo)) {
        bool ok = false;
        if (slowo == "instrument")
            ok = instrument(b);
        else if (slowo == "dzwiek")
            ok = dzwiek(b);
        else if (slowo == "pedal")
            ok = pedal(b);
        else
            ok = pola_.zle("\"" + Cytat(slowo) +
                           "\" nie zaczyna rekordu: rekord zaczyna słowo instrument, dzwiek "
                           "albo pedal");
        if (!ok)
            return false;
    }
    // Linking after every record lets a sound name an instrument declared further on.
    return powiaz(b);
}

} // namespace

bool CzytajBank(std::string_view bajty, Bank &bank, std::string &blad) {
    platform::DataText dane = platform::decodeDataFile(bajty);
    Czytnik c(dane.text);
    Bank b;
    // On failure the caller's bank is left as it was.
    if (!c.czytaj(b)) {
        blad = c.blad();
        return false;
    }
    b.zindeksuj();
    bank = std::move(b);
    return true;
}

namespace {

std::string tlumikTekst(int ms) {
    // Maps kBezTlumika back to the word bez, so the written text reads back to the same value.
    return ms == kBezTlumika ? kBez : std::to_string(ms);
}

} // namespace

std::string TekstBanku(const Bank &b) {
    std::ostringstream t;
    for (const Instrument &i : b.instrumenty)
        t << "instrument " << i.nazwa << ' '
          << (i.program == kPerkusja ? std::string("perkusja") : std::to_string(i.program)) << ' '
          << tlumikTekst(i.tlumik) << '\n';
    // A negative pedal means no key was set, and no pedal record is written.
    if (b.pedal >= 0)
        t << "pedal "
          << (b.pedal == ' ' ? std::string(kSpacja) : std::string(1, static_cast<char>(b.pedal)))
          << '\n';
    for (const DzwiekBanku &d : b.dzwieki)
        t << "dzwiek " << d.plik << ' ' << d.nuta << ' ' << b.instrumenty[d.instrument].nazwa << ' '
          << (d.tlumikInstrumentu ? std::string(kJakInstrument) : tlumikTekst(d.tlumik)) << '\n';
    // The text is encoded back into the data file's bytes, as decodeDataFile reads them.
    return platform::encodeDataFile(t.str());
}
