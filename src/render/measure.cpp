// --measure: the note of every sound of a key map found from its samples,
// and written into the bank beside it, after what the user wrote there.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "audio/pitch/pitch.h"
#include "formats/bank.h"
#include "formats/keysfile.h"
#include "render/from_midi.h"
#include "render/midi_modes.h"
#include "render/sound_file.h"
#include "sys/files.h"
#include "sys/reason.h"
#include "text/charset.h"
#include "text/tokenizer.h"

namespace render {

namespace {

namespace fs = std::filesystem;

std::string dlaczego(pitch::Kind k) {
    switch (k) {
    case pitch::Kind::Note:
        break;
    case pitch::Kind::Silence:
        return "cisza albo dźwięk krótszy niż 80 ms";
    case pitch::Kind::Noise:
        return "szum: nic nie wybija się dość wyraźnie ponad tło (jak w większości bębnów)";
    case pitch::Kind::Glide:
        return "wysokość opada w trakcie dźwięku, jak w bębnie";
    case pitch::Kind::NoFundamental:
        return "składowe nie należą do jednej nuty (akord albo bęben)";
    case pitch::Kind::Inharmonic:
        return "dźwięk nieharmoniczny, jak talerz albo dzwon";
    case pitch::Kind::Chord:
        return "akord: obok jednej nuty brzmi druga";
    }
    return "";
}

// Where a name of the key map is: the program runs in the key map's
// directory, so the names are taken from there.
std::string sciezka(const fs::path &katalog, const std::string &nazwa) {
    if (katalog.empty() || nazwa.empty() || nazwa[0] == '/')
        return nazwa;
    std::error_code e;
    const fs::path wlasciwa = katalog / platform::pathToCreate(nazwa);
    return fs::exists(wlasciwa, e) || !fs::exists(katalog / nazwa, e) ? wlasciwa.string()
                                                                      : (katalog / nazwa).string();
}

// A sound of the key map that the bank does not describe yet.
struct Nowy {
    std::string plik;
    int poziom = 0;      // of its first key
    int nuta = -1;       // -1: none found
    double centy = 0;    // the sound against its note
    std::string powod;   // why it has no note
    int instrument = -1; // where it was placed
};

// Measures one sound.
void zmierz(Nowy &d, const fs::path &katalog) {
    Probki p;
    std::string powod;
    if (!CzytajProbki(sciezka(katalog, d.plik), p, powod)) {
        d.powod = "nie można otworzyć dźwięku: " + powod;
        return;
    }
    const pitch::Finding f = pitch::find(p.x, p.czestotliwosc);
    if (f.kind != pitch::Kind::Note) {
        d.powod = dlaczego(f.kind);
        return;
    }
    const double dokladna = pitch::noteOf(f.fit.pitchHz);
    const long nuta = std::lround(dokladna);
    if (nuta < 0 || nuta > 127) {
        d.powod = "wysokość poza zakresem nut MIDI (od C-1 do G9)";
        return;
    }
    d.nuta = static_cast<int>(nuta);
    d.centy = 100 * (dokladna - static_cast<double>(nuta));
}

// The instruments the new sounds go to, and which notes each has.
class Rozklad {
  public:
    // A level's instrument is the one most of its sounds in the bank have,
    // as the program takes it.
    Rozklad(Bank &bank, const Zlecenie &z, std::vector<std::string> poziomy,
            const std::vector<WpisMapy> &wpisy)
        : bank_(bank), z_(z), poziomy_(std::move(poziomy)) {
        for (const DzwiekBanku &d : bank.dzwieki)
            zajete_[d.instrument].insert(d.nuta);
        std::map<int, std::map<int, int>> ile;
        for (const WpisMapy &w : wpisy)
            if (const DzwiekBanku *d = bank.dzwiek(w.plik))
                ++ile[w.poziom][d->instrument];
        for (const auto &[poziom, razy] : ile)
            instrumentPoziomu_[poziom] =
                std::max_element(razy.begin(), razy.end(), [](const auto &a, const auto &b) {
                    return a.second < b.second;
                })->first;
    }
    // The instrument for a level's measured sounds.
    int instrument(int poziom, const std::vector<Nowy *> &dzwieki);
    // Places the sounds, each unless its note is taken (then says why).
    void umiesc(int instrument, const std::vector<Nowy *> &dzwieki);
    std::vector<int> nowe; // instruments made here, in order

  private:
    bool pasuje(int instrument, const std::vector<Nowy *> &dzwieki);
    int utworz(const std::string &nazwa);

    Bank &bank_;
    const Zlecenie &z_;
    std::vector<std::string> poziomy_;
    std::map<int, std::set<int>> zajete_;
    std::map<int, int> instrumentPoziomu_; // of the sounds the bank has already
};

bool Rozklad::pasuje(int instrument, const std::vector<Nowy *> &dzwieki) {
    if (bank_.instrumenty[static_cast<std::size_t>(instrument)].program == kPerkusja)
        return false;
    const std::set<int> &nuty = zajete_[instrument];
    return std::none_of(dzwieki.begin(), dzwieki.end(),
                        [&](const Nowy *d) { return nuty.count(d->nuta) > 0; });
}

int Rozklad::utworz(const std::string &nazwa) {
    bank_.instrumenty.push_back({nazwa, z_.program, kBezTlumika});
    nowe.push_back(static_cast<int>(bank_.instrumenty.size()) - 1);
    return nowe.back();
}

int Rozklad::instrument(int poziom, const std::vector<Nowy *> &dzwieki) {
    if (!z_.instrumentPodany) {
        // The level's instrument where the bank has one, else the first made
        // here that has none of the notes, else a new one.
        if (auto it = instrumentPoziomu_.find(poziom);
            it != instrumentPoziomu_.end() && pasuje(it->second, dzwieki))
            return it->second;
        for (int i : nowe)
            if (pasuje(i, dzwieki))
                return i;
        std::string nazwa = poziom >= 0 && static_cast<std::size_t>(poziom) < poziomy_.size()
                                ? poziomy_[static_cast<std::size_t>(poziom)]
                                : "";
        for (int n = 1; nazwa.empty() || bank_.instrument(nazwa) >= 0; ++n)
            nazwa = z_.instrument + (n == 1 ? "" : "_" + std::to_string(n));
        return utworz(nazwa);
    }
    const int i = bank_.instrument(z_.instrument);
    return i >= 0 ? i : utworz(z_.instrument);
}

void Rozklad::umiesc(int instrument, const std::vector<Nowy *> &dzwieki) {
    std::set<int> &nuty = zajete_[instrument];
    for (Nowy *d : dzwieki) {
        if (nuty.insert(d->nuta).second) {
            d->instrument = instrument;
            bank_.dzwieki.push_back({d->plik, d->nuta, instrument, kBezTlumika, true});
            continue;
        }
        std::string ktory;
        for (const DzwiekBanku &b : bank_.dzwieki)
            if (b.instrument == instrument && b.nuta == d->nuta)
                ktory = b.plik;
        d->powod = "zmierzono nutę " + NazwaNuty(d->nuta) + ", a instrument " +
                   bank_.instrumenty[static_cast<std::size_t>(instrument)].nazwa +
                   " ma już jej dźwięk " + ktory;
        d->nuta = -1;
    }
}

// The new records after the user's own bytes, which stay as they are, in
// the file's own encoding; rewritten whole only where that would not read back.
std::string dopisz(const std::string &bajty, std::string nowe) {
    const platform::DataText stary = platform::decodeDataFile(bajty);
    if (!bajty.empty() && bajty.back() != '\n')
        nowe = "\n" + nowe;
    std::string wynik = bajty;
    if (stary.wasUtf8)
        for (unsigned char c : nowe)
            platform::appendUtf8(wynik, c);
    else
        wynik += nowe;
    if (platform::decodeDataFile(wynik).text != stary.text + nowe)
        wynik = platform::encodeDataFile(stary.text + nowe);
    return wynik;
}

std::string centy(double c) {
    char t[32];
    std::snprintf(t, sizeof t, "%+.1f", c);
    std::string s = t;
    std::replace(s.begin(), s.end(), '.', ',');
    return s + " centa";
}

} // namespace

namespace {

// The key map, its levels' names and the bank beside it: -1 to go on, else
// the exit status.
int wczytajPliki(const Zlecenie &z, OdczytKeys &klawisze, std::vector<std::string> &poziomy,
                 Bank &bank, std::string &stary, const Zglos &zglos) {
    std::string bajty, blad;
    if (int e = platform::readFile(z.klawisze, bajty))
        return zglos({z.klawisze, false, "nie można odczytać mapy klawiszy: " + OpisBledu(e), 1});
    klawisze = CzytajKeys(bajty);
    if (!klawisze.blad.empty())
        return zglos({z.klawisze, false, klawisze.blad + "; popraw mapę klawiszy", 1});
    const fs::path katalog = fs::path(z.klawisze).parent_path();
    // The levels only name the instruments: without them, names are made.
    if (platform::readFile((katalog / "Levels.tdf").string(), bajty) == 0)
        poziomy = CzytajLevels(bajty).nazwy;
    const std::string plikBanku = (katalog / kPlikBanku).string();
    if (int e = platform::readFile(plikBanku, stary); e && e != ENOENT)
        return zglos({plikBanku, false, "nie można odczytać banku: " + OpisBledu(e), 1});
    if (!stary.empty() && !CzytajBank(stary, bank, blad))
        return zglos({plikBanku, false, blad + "; popraw go, a nuty zostaną do niego dopisane", 1});
    const int i = z.instrumentPodany ? bank.instrument(z.instrument) : -1;
    if (i >= 0 && bank.instrumenty[static_cast<std::size_t>(i)].program == kPerkusja)
        return zglos({plikBanku, false,
                      "instrument " + z.instrument +
                          " to perkusja, a zmierzone dźwięki mają wysokości; wybierz inny "
                          "opcją --instrument",
                      1});
    return -1;
}

// Each level's measured sounds to an instrument, levels in the order the
// key map first names their new sounds.
void rozloz(Rozklad &rozklad, std::vector<Nowy> &nowe) {
    std::vector<int> kolejnosc;
    std::map<int, std::vector<Nowy *>> grupy;
    for (Nowy &d : nowe) {
        if (d.nuta < 0)
            continue;
        if (grupy.find(d.poziom) == grupy.end())
            kolejnosc.push_back(d.poziom);
        grupy[d.poziom].push_back(&d);
    }
    for (int poziom : kolejnosc)
        rozklad.umiesc(rozklad.instrument(poziom, grupy[poziom]), grupy[poziom]);
}

void wypisz(const Zglos &zglos, const std::string &cp852) {
    std::fputs(zglos.tekst.zCp852(cp852).c_str(), stdout);
}

// What was placed on standard output, what was not on standard error.
void zdajSprawe(const std::vector<Nowy> &nowe, const Bank &bank, int opisane,
                const std::string &plikBanku, const Zglos &zglos) {
    int dopisane = 0, bez = 0;
    for (const Nowy &d : nowe) {
        if (d.instrument < 0)
            continue;
        if (dopisane++ == 0)
            wypisz(zglos, "Zmierzone nuty dopisane do banku:\n");
        std::fputs(
            ("  " + zglos.tekst.nazwa(d.plik) +
             zglos.tekst.zCp852(": " + NazwaNuty(d.nuta) + ", " + centy(d.centy) +
                                ", instrument ") +
             zglos.tekst.nazwa(bank.instrumenty[static_cast<std::size_t>(d.instrument)].nazwa) +
             "\n")
                .c_str(),
            stdout);
    }
    for (const Nowy &d : nowe)
        if (d.instrument < 0 && ++bez)
            zglos({d.plik, true, "nie zmierzono nuty: " + d.powod});
    if (bez > 0)
        zglos({plikBanku, false,
               "dźwięki bez nuty (" + std::to_string(bez) +
                   ") grają jak dotąd, bez tłumika; by je opisać, dopisz rekord \"dzwiek PLIK "
                   "NUTA INSTRUMENT -\" (bęben: w instrumencie z programem perkusja, z numerem "
                   "bębna General MIDI jako nutą)"});
    wypisz(zglos, platform::pathToShow(plikBanku) +
                      ": dopisano dźwięków: " + std::to_string(dopisane) +
                      "; opisanych już wcześniej, bez zmian: " + std::to_string(opisane) +
                      "; bez nuty: " + std::to_string(bez) + ".\n");
}

} // namespace

int Zmierz(const Zlecenie &z, const Zglos &zglos) {
    OdczytKeys klawisze;
    std::vector<std::string> poziomy;
    Bank bank;
    std::string stary;
    if (int status = wczytajPliki(z, klawisze, poziomy, bank, stary, zglos); status >= 0)
        return status;
    const fs::path katalog = fs::path(z.klawisze).parent_path();
    std::vector<Nowy> nowe;
    std::set<std::string> znane;
    int opisane = 0;
    for (const WpisMapy &w : klawisze.wpisy) {
        if (!znane.insert(w.plik).second)
            continue;
        if (bank.dzwiek(w.plik))
            ++opisane;
        else
            nowe.push_back({w.plik, w.poziom, -1, 0, {}, -1});
    }
    for (Nowy &d : nowe)
        zmierz(d, katalog);
    const std::size_t instrumentow = bank.instrumenty.size();
    Rozklad rozklad(bank, z, poziomy, klawisze.wpisy);
    rozloz(rozklad, nowe);
    std::string rekordy;
    for (std::size_t i = instrumentow; i < bank.instrumenty.size(); ++i)
        rekordy += "instrument " + bank.instrumenty[i].nazwa + " " +
                   std::to_string(bank.instrumenty[i].program) + " bez\n";
    for (const Nowy &d : nowe)
        if (d.instrument >= 0)
            rekordy += "dzwiek " + d.plik + " " + std::to_string(d.nuta) + " " +
                       bank.instrumenty[static_cast<std::size_t>(d.instrument)].nazwa + " -\n";
    const std::string plikBanku = (katalog / kPlikBanku).string();
    int e = 0;
    if (!rekordy.empty() && !platform::writeFileAtomically(plikBanku, dopisz(stary, rekordy), &e))
        return zglos({plikBanku, false, "nie można zapisać banku: " + OpisBledu(e), 1});
    zdajSprawe(nowe, bank, opisane, plikBanku, zglos);
    return 0;
}

} // namespace render
