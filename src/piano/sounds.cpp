/*
 * Builds the sounds that piano mode and the melody creator play from. It opens the output device,
 * then each key-map sound, each occupied arrow slot and the bank sounds of the levels' instruments
 * that the key map lacks. A loading line is printed for each key-map and extra bank sound, and
 * failures are collected to be named again at the end. MIDI notes are found through a table keyed
 * by instrument * 128 + note, filled from the extra bank sounds and from the key-map sounds the
 * bank describes. Teardown fades out whatever rings, then releases the streams before the device.
 */
#include "piano/sounds.h"

#include <algorithm>
#include <iostream>
#include <unordered_set>
#include <utility>

#include "audio/open_reason.h"
#include "formats/datafile.h"
#include "keys/keycodes.h"
#include "shell/screen.h"
#include "shell/state.h"
#include "sys/clock.h"

namespace {
const char kBrakUrzadzenia[] =
    "Nie udało się otworzyć urządzenia dźwiękowego, dźwięki nie będą słyszalne (wyjście "
    "wybiera zmienna BRZDEKOMAT_OUTPUT=pipewire lub openal, sterownik OpenAL Soft zmienna "
    "ALSOFT_DRIVERS, np. ALSOFT_DRIVERS=pulse)!";
} // namespace

audiere::AudioDevicePtr OtworzUrzadzenie() {
    audiere::AudioDevicePtr urzadzenie(audiere::AdrOpenDevice());
    if (!urzadzenie) {
        std::cout << Zawin(kBrakUrzadzenia) << '\n';
        if (std::string s = PowodNieotwarcia(); !s.empty())
            std::cout << Zawin(s) << '\n';
        CzekajNaKlawisz();
    }
    return urzadzenie;
}

void UstawGlosnosc(audiere::OutputStream *dzwiek) {
    UstawGlosnosc(dzwiek, Glosnosc);
}

void ZglosBrakDzwieku(const std::string &plik) {
    // No flush: each caller waits for a key next, and the read flushes.
    std::cout << "Nieznaleziono dźwięku " << plik << '\n';
    if (std::string s = PowodNieotwarcia(); !s.empty())
        std::cout << Zawin(s) << '\n';
}

namespace {

// The sounds that did not open, each file once with why: named again after
// the loading lines, under which a screenful of them scrolls their lines away.
class Brakujace {
  public:
    // Right after the failed open, while its reason is the last one.
    void dodaj(const std::string &plik) {
        // insert(...).second is false for a file already listed, so a file named by several
        // entries appears once, with the reason of its first failure.
        if (pliki_.insert(plik).second)
            lista_.emplace_back(plik, SzczegolBledu());
    }
    bool puste() const { return lista_.empty(); }
    void wypisz() const {
        std::cout << "Nie zabrzmią dźwięki, których nie udało się otworzyć:\n";
        for (const auto &[plik, powod] : lista_)
            std::cout << Zawin(" - " + plik + (powod.empty() ? "" : ": " + powod + ".")) << '\n';
    }

  private:
    std::unordered_set<std::string> pliki_;
    std::vector<std::pair<std::string, std::string>> lista_;
};

// The instrument of each level: the one most of its sounds belong to in the
// bank; -1 for a level without one.
std::vector<int> instrumentyPoziomow() {
    // One count map per level (instrument -> sounds). The max(0, ...) keeps a negative level count
    // from turning into a huge size_t.
    std::vector<std::unordered_map<int, int>> ile(
        static_cast<std::size_t>(std::max(0, IloscPoziomow)));
    // Sounds the bank does not describe, and entries whose level lies outside 0..IloscPoziomow-1,
    // count for no level.
    for (int i = 0; i < IloscDzwiekow; ++i)
        if (const DzwiekBanku *d = BankDzwiekow.dzwiek(MapaDzwiekow[i]))
            if (MapaPoziomow[i] >= 0 && MapaPoziomow[i] < IloscPoziomow)
                ++ile[static_cast<std::size_t>(MapaPoziomow[i])][d->instrument];
    std::vector<int> wynik;
    for (const auto &poziom : ile) {
        int najczestszy = -1, razy = 0;
        // Any count beats razy 0, so the first instrument seen always takes the lead; ties go to
        // the lower number, which makes the result independent of the map's order. Counts {3: 2,
        // 1: 2, 5: 1} give 1; a level with no counted sounds stays -1.
        for (const auto &[instrument, n] : poziom)
            if (n > razy || (n == razy && instrument < najczestszy)) {
                najczestszy = instrument;
                razy = n;
            }
        wynik.push_back(najczestszy);
    }
    return wynik;
}

} // namespace

// The initializers run in declaration order, so the device is opened before the level instruments
// are counted.
ZestawDzwiekow::ZestawDzwiekow()
    : urzadzenie_(OtworzUrzadzenie()), instrumentyPoziomow_(instrumentyPoziomow()) {
    // Each file once, however many entries and slots name it.
    DzwiekiZPlikow pliki(urzadzenie_.get());
    std::unordered_map<std::string, int> wMapie; // file -> its first key-map entry
    for (int i = 0; i < IloscDzwiekow; ++i) {
        // The opens below pass numbers counted in this same order of dodaj calls: entries first,
        // then the occupied slots, then the extra bank sounds. Both loops must therefore skip the
        // same empty slots.
        pliki.dodaj(MapaDzwiekow[i]);
        // emplace keeps the first entry of a file named twice.
        wMapie.emplace(MapaDzwiekow[i], i);
    }
    for (int s = 0; s < 4; ++s)
        if (Klawiszowe[s] != kPustySkrot)
            pliki.dodaj(Klawiszowe[s]);
    // The bank's sounds of the levels' instruments that no key plays: a MIDI
    // keyboard plays an instrument's whole range.
    std::vector<const DzwiekBanku *> dodatkowe;
    // A bank file the key map already plays is not added again; its note points at the key's
    // stream further down.
    for (const DzwiekBanku &d : BankDzwiekow.dzwieki)
        if (std::find(instrumentyPoziomow_.begin(), instrumentyPoziomow_.end(), d.instrument) !=
                instrumentyPoziomow_.end() &&
            !wMapie.count(d.plik)) {
            pliki.dodaj(d.plik);
            dodatkowe.push_back(&d);
        }
    Brakujace brak;
    {
        // Scoped to this block, so it is gone before the missing files are listed.
        WierszeLadowania wiersze;
        auto otworz = [&](int numer, const std::string &plik) {
            audiere::OutputStreamPtr dzwiek = pliki.otworz(numer);
            if (NieDoZagrania(dzwiek)) {
                ZglosBrakDzwieku(plik);
                brak.dodaj(plik);
                wiersze.po(3);
            }
            UstawGlosnosc(dzwiek.get());
            return dzwiek;
        };
        // Sized first so index i of both vectors matches key-map entry i; a failed open still
        // fills its place.
        klawisze_.resize(IloscDzwiekow);
        tlumikiKlawiszy_.resize(IloscDzwiekow);
        for (int i = 0; i < IloscDzwiekow; ++i) {
            std::cout << "Trwa ładowanie dźwięku " << MapaDzwiekow[i] << "!\n";
            wiersze.po();
            klawisze_[i] = otworz(i, MapaDzwiekow[i]);
            tlumikiKlawiszy_[i] = TlumikDzwieku(MapaDzwiekow[i]);
        }
        int numer = IloscDzwiekow;
        for (int s = 0; s < 4; ++s)
            if (Klawiszowe[s] != kPustySkrot) {
                skroty_[s] = otworz(numer++, Klawiszowe[s]);
                tlumikiSkrotow_[s] = TlumikDzwieku(Klawiszowe[s]);
            }
        for (const DzwiekBanku *d : dodatkowe) {
            std::cout << "Trwa ładowanie dźwięku " << d->plik << "!\n";
            wiersze.po();
            bankowe_.push_back(otworz(numer++, d->plik));
            // A later bank sound with the same instrument and note overwrites the earlier one; the
            // arrow slots never enter nuty_.
            nuty_[d->instrument * 128 + d->nuta] = bankowe_.back().get();
        }
    }
    // Runs after the extras, so when an extra and a key-map sound share instrument and note, the
    // key-map stream wins.
    for (const DzwiekBanku &d : BankDzwiekow.dzwieki)
        if (auto it = wMapie.find(d.plik); it != wMapie.end())
            nuty_[d.instrument * 128 + d.nuta] = klawisze_[it->second].get();
    if (!brak.puste()) {
        brak.wypisz();
        CzekajNaKlawisz();
    }
    // Waits for the output only after loading and any key wait, so the first key is heard without
    // the start-up delay.
    audiere::awaitOutput(urzadzenie_.get());
}

// opis is written only when a stream is returned. Example: a level whose instrument is 5 and note
// 60 look up key 5 * 128 + 60 = 700; both the bank and nuty_ must know it.
audiere::OutputStream *ZestawDzwiekow::nuta(int poziom, int nuta, const DzwiekBanku *&opis) const {
    if (poziom < 0 || static_cast<std::size_t>(poziom) >= instrumentyPoziomow_.size() ||
        instrumentyPoziomow_[poziom] < 0)
        return nullptr;
    const DzwiekBanku *d = BankDzwiekow.nuta(instrumentyPoziomow_[poziom], nuta);
    auto it = nuty_.find(instrumentyPoziomow_[poziom] * 128 + nuta);
    if (!d || it == nuty_.end())
        return nullptr;
    opis = d;
    return it->second;
}

bool ZestawDzwiekow::wycisz(bool skroty) const {
    // The key and bank sounds are faded into locals first, so short-circuiting can skip neither;
    // only the slots depend on skroty.
    const bool klawisze = Wycisz(klawisze_);
    const bool bankowe = Wycisz(bankowe_);
    return (skroty && Wycisz(skroty_)) || klawisze || bankowe;
}

void ZestawDzwiekow::ustawGlosnosc() const {
    // Null streams are skipped; Glosnosc 7 sets 0.7.
    for (const std::vector<audiere::OutputStreamPtr> *dzwieki : {&klawisze_, &bankowe_})
        for (const audiere::OutputStreamPtr &d : *dzwieki)
            if (d)
                d->setVolume(static_cast<float>(Glosnosc) / 10);
}

int TlumikDzwieku(const std::string &plik) {
    const DzwiekBanku *d = BankDzwiekow.dzwiek(plik);
    return d ? d->tlumik : 0;
}

// The sounds still ringing fade out first: releasing them would cut them.
ZestawDzwiekow::~ZestawDzwiekow() {
    if (wycisz(true))
        platform::sleepMs(audiere::quietAfterQuickFadeMs(urzadzenie_.get()));
    // nuty_ holds raw pointers into klawisze_ and bankowe_, so it is emptied before they are.
    nuty_.clear();
    while (!bankowe_.empty())
        bankowe_.pop_back();
    while (!klawisze_.empty())
        klawisze_.pop_back();
    for (int s = 3; s >= 0; --s)
        skroty_[s] = {};
    urzadzenie_ = {};
}

int SlotStrzalki(int kod) {
    switch (kod) {
    case kod::kStrzalkaWGore:
        return 0;
    case kod::kStrzalkaWLewo:
        return 1;
    case kod::kStrzalkaWDol:
        return 2;
    case kod::kStrzalkaWPrawo:
        return 3;
    default:
        return -1;
    }
}
