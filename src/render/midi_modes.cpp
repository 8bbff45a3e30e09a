/*
 * Converts between songs and Standard MIDI Files. DoPlikuMidi reads a song, loads the bank that
 * tells each sound's note and writes MIDI bytes; ZPlikuMidi reads a MIDI file, matches its notes
 * to the bank's sounds and writes song text. Both load the bank through wczytajBank, which returns
 * -1 to go on or an exit status to return at once. Both report what could not be placed in
 * messages capped by kNajwyzejWLinii. Then they either stop with status 1 and write nothing or,
 * with --skip, write the rest through zapisz, which returns kStatusPominiete.
 */
#include "render/midi_modes.h"

#include <cerrno>
#include <ctime>
#include <filesystem>

#include "formats/bank.h"
#include "formats/midifile.h"
#include "formats/songfile.h"
#include "render/from_midi.h"
#include "render/outfile.h"
#include "render/sound_file.h"
#include "render/to_midi.h"
#include "sys/files.h"
#include "sys/reason.h"
#include "text/charset.h"

namespace render {

namespace {

// How many names and pitches one message lists before it counts the rest.
constexpr std::size_t kNajwyzejWLinii = 30;

// The record that gives a sound its note, quoted in the messages of both directions.
const char kJakOpisac[] = "dopisz do Bank.tdf rekord \"dzwiek PLIK NUTA INSTRUMENT -\"";

// The bank at plik; -1 to go on, else the exit status. Without it no note
// is known, so the reason says how to make one.
int wczytajBank(const std::string &plik, Bank &bank, const Zglos &zglos) {
    std::string bajty, blad;
    // Any read failure, a missing file included, stops with status 1.
    if (int e = platform::readFile(platform::pathToOpen(plik), bajty))
        return zglos({plik, false,
                      "nie można odczytać banku: " + OpisBledu(e) +
                          "; bez niego nie wiadomo, jaką nutę gra który dźwięk; utwórz go w "
                          "katalogu z Keys.tdf poleceniem brzdekomat-render --measure",
                      1});
    // A bank that does not parse stops too, with CzytajBank's reason leading the message.
    if (!CzytajBank(bajty, bank, blad))
        return zglos({plik, false, blad + "; popraw plik banku", 1});
    return -1;
}

// Joins at most kNajwyzejWLinii names with commas and counts the rest: 32 names give the first 30,
// then " i inne (2)".
std::string lista(const std::vector<std::string> &nazwy) {
    std::string l;
    for (std::size_t i = 0; i < nazwy.size() && i < kNajwyzejWLinii; ++i)
        l += (i ? ", " : "") + nazwy[i];
    if (nazwy.size() > kNajwyzejWLinii)
        l += " i inne (" + std::to_string(nazwy.size() - kNajwyzejWLinii) + ")";
    return l;
}

// What happens to what cannot be placed: nothing is written, or it is left out.
std::string coDalej(bool pomin, int ile) {
    return pomin ? "; pominięto nut: " + std::to_string(ile)
                 : "; nic nie zapisano; opcja --skip zapisze resztę, pomijając te nuty (" +
                       std::to_string(ile) + ")";
}

int zapisz(const Zlecenie &z, bool strumien, const std::string &bajty, bool pominieto,
           const Zglos &zglos) {
    // Renaming over the input would destroy what was read.
    if (!strumien && TenSamPlik(z.wyjscie, z.utwor))
        return zglos({z.wyjscie, false, "to plik wejściowy; nie zostanie nadpisany", 1});
    Blad b;
    // ZapiszBajty fills b with the failure it reports.
    if (!ZapiszBajty(z.wyjscie, strumien, bajty, b))
        return zglos(b);
    // A written result with notes left out exits with kStatusPominiete, so a partial result
    // differs from a full one.
    return pominieto ? kStatusPominiete : 0;
}

int rokTeraz() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // 1970 is given only when localtime_r fails.
    return localtime_r(&t, &tm) ? tm.tm_year + 1900 : 1970;
}

} // namespace

int DoPlikuMidi(const Zlecenie &z, bool strumien, const Zglos &zglos) {
    Utwor u;
    std::string blad;
    int powod = 0;
    // An unopened song is reported with the system reason left in powod, a malformed one with
    // WczytajUtwor's text.
    switch (WczytajUtwor(z.utwor, u, blad, &powod)) {
    case Wczytanie::BrakPliku:
        return zglos({z.utwor, false, "nie można otworzyć utworu: " + OpisBledu(powod), 1});
    case Wczytanie::Bledny:
        return zglos({z.utwor, false, "nie można odtworzyć pliku: " + blad, 1});
    case Wczytanie::Ok:
        break;
    }
    // Only a warning: its status is dropped and the conversion goes on.
    if (!u.pominietyDotyk.empty())
        zglos({z.utwor, false,
               "pominięto zapis dotyku (" + u.pominietyDotyk +
                   "); nuty potrwają tyle, ile ich dźwięki, z pełną siłą"});
    const std::string plikBanku = PlikBanku(z.utwor);
    // An empty name means the bank was found in neither place, which stops the run before any
    // reading.
    if (plikBanku.empty())
        return zglos({z.utwor, false,
                      std::string("nie ma pliku ") + kPlikBanku +
                          " ani w katalogu roboczym, ani obok utworu, więc nie wiadomo, jaką "
                          "nutę gra który dźwięk; utwórz go w katalogu z Keys.tdf poleceniem "
                          "brzdekomat-render --measure",
                      1});
    Bank bank;
    if (int status = wczytajBank(plikBanku, bank, zglos); status >= 0)
        return status;
    // A note's length where the song does not keep it: its sound's, found as
    // the render finds it.
    Plan plan;
    // The length callback reads plan.pliki at the index DoMidi passes, after ZnajdzDzwieki has
    // located the files the way the render does.
    plan.dzwieki = RozneDzwieki(u.dzwieki).nazwy;
    ZnajdzDzwieki(plan, z.utwor);
    const UtworMidi w = DoMidi(
        u, bank, [&](int j) { return DlugoscDzwiekuMs(plan.pliki[static_cast<std::size_t>(j)]); });
    // When both kinds of loss occur, coDalej goes only on the second message, so what happens next
    // is said once.
    if (!w.bezNuty.empty())
        zglos({z.utwor, false,
               "dźwięki utworu bez nuty w " + platform::pathToShow(plikBanku) + " (" +
                   std::to_string(w.bezNuty.size()) + "): " + lista(w.bezNuty) + "; " + kJakOpisac +
                   " dla każdego albo zmierz ich nuty: brzdekomat-render --measure" +
                   (w.bezKanalu.empty() ? coDalej(z.pomin, w.pominiete) : "")});
    if (!w.bezKanalu.empty())
        zglos({z.utwor, false,
               "instrumenty bez kanału MIDI (" + std::to_string(w.bezKanalu.size()) +
                   "): " + lista(w.bezKanalu) +
                   "; plik ma 15 kanałów na instrumenty z wysokościami, a żaden wcześniejszy "
                   "instrument nie ma ich programu; daj im w " +
                   platform::pathToShow(plikBanku) + " program któregoś z pierwszych 15" +
                   coDalej(z.pomin, w.pominiete)});
    const bool pominieto = w.pominiete > 0;
    // Without --skip, any loss ends the run with status 1 and no output, after the messages above.
    if (pominieto && !z.pomin)
        return 1;
    return zapisz(z, strumien, BajtyMidi(u.tytul, w.nuty, w.pedal, w.koniecMs), pominieto, zglos);
}

int ZPlikuMidi(const Zlecenie &z, bool strumien, const Zglos &zglos) {
    std::string bajty;
    if (int e = platform::readFile(z.utwor, bajty))
        return zglos({z.utwor, false, "nie można otworzyć pliku MIDI: " + OpisBledu(e), 1});
    Midi midi;
    BladMidi bladMidi;
    if (!CzytajMidi(bajty, midi, bladMidi))
        return zglos({z.utwor, false, OpisBleduMidi(bladMidi), 1});
    Bank bank;
    // The bank is read from the working directory by its plain name, not from beside the MIDI
    // file.
    if (int status = wczytajBank(kPlikBanku, bank, zglos); status >= 0)
        return status;
    const UtworZMidi w = ZMidi(midi, bank);
    if (!w.braki.empty()) {
        std::string opis, instrument;
        for (std::size_t i = 0; i < w.braki.size() && i < kNajwyzejWLinii; ++i) {
            const BrakDzwieku &b = w.braki[i];
            // An instrument's name opens a group only when it differs from the previous entry's.
            // For example, entries Piano 60 ×3, Piano 62 and Drums 38 give "Piano: C4 (60) ×3, D4
            // (62); Drums: D2 (38)".
            opis += b.instrument == instrument ? ", " : (i ? "; " : "") + b.instrument + ": ";
            instrument = b.instrument;
            opis += NazwaNuty(b.wysokosc) + (b.ile > 1 ? " ×" + std::to_string(b.ile) : "");
        }
        // This count is of pitch entries beyond 30, while the number in brackets at the start
        // counts notes.
        if (w.braki.size() > kNajwyzejWLinii)
            opis += "; i inne wysokości (" + std::to_string(w.braki.size() - kNajwyzejWLinii) + ")";
        zglos({z.utwor, false,
               "nuty bez dźwięku w " + std::string(kPlikBanku) + " (" +
                   std::to_string(w.pominiete) + "): " + opis + "; " + kJakOpisac +
                   " dla każdej wysokości (nuty własnych dźwięków zmierzy brzdekomat-render "
                   "--measure)" +
                   coDalej(z.pomin, w.pominiete)});
        // Without --skip, nothing is written.
        if (!z.pomin)
            return 1;
    }
    // The title falls back to the input's file name without its extension, then to a fixed title
    // when that is empty.
    const std::string zapasowy =
        platform::pathToShow(std::filesystem::path(z.utwor).stem().string());
    const std::string tytul = TytulZMidi(midi.nazwa, zapasowy.empty() ? "Bez_tytułu" : zapasowy);
    const int n = static_cast<int>(w.dzwieki.size());
    // The year is --year when given, else the current local year; n sounds are taken from the
    // parallel arrays of w.
    const std::string tekst = TekstUtworu(tytul, std::to_string(z.rok ? *z.rok : rokTeraz()), n,
                                          w.dzwieki.data(), w.pauzy.data(), &w.dotyk);
    // Any note left out makes the written result exit with kStatusPominiete.
    return zapisz(z, strumien, tekst, w.pominiete > 0, zglos);
}

} // namespace render
