#include "piano/piano.h"

#include <algorithm>
#include <climits>
#include <iostream>
#include <optional>
#include <string>

#include "formats/songfile.h"
#include "keys/keycodes.h"
#include "keys/keyqueue.h"
#include "piano/bindings.h"
#include "piano/sounds.h"
#include "shell/screen.h"
#include "shell/state.h"
#include "sys/clock.h"
#include "term/terminal.h"

namespace {

// Code page 852's bytes that show as nothing: the soft hyphen and the
// no-break space.
constexpr unsigned char kMiekkiLacznik = 0xF0, kTwardaSpacja = 0xFF;

// What the level list shows before a level's name: the first nine their
// number, which is their key; the further ones the key that selects them
// (WybierzPoziom), as a number would name no key. A level that no key shown
// selects (no such byte, DEL, which no key sends, or a byte that shows as
// nothing) is named by its number in brackets: [ and ] reach it.
std::string znakPoziomu(int poziom) {
    if (poziom < 9)
        return std::to_string(poziom + 1) + ".";
    const int bajt = kod::kPierwszyPoziom + poziom;
    if (bajt > 0xFF || bajt == 0x7F || bajt == kMiekkiLacznik || bajt == kTwardaSpacja)
        return "(poziom " + std::to_string(poziom + 1) + ")";
    return std::string(1, static_cast<char>(bajt)) + ".";
}

} // namespace

void Poziomy(int current, int page) {
    std::cout << "Lista poziomów: \n";
    // Every level is listed, so ten and more stay visible.
    for (int i = page * 10; i < IloscPoziomow; ++i) {
        std::cout << (i - page * 10 == current ? " -> " : "  - ") << znakPoziomu(i) << " "
                  << NazwaPoziomow[i] << "\n";
    }
}

void Opis(int position, int page) {
    int poziom = page * 10 + position;
    std::cout << "Opis poziomu: ";
    if (poziom >= 0 && poziom < IloscPoziomow)
        std::cout << OpisPoziomow[poziom];
    else
        std::cout << "brak poziomów, klawisze nic nie zagrają (sprawdź plik Levels.tdf)";
    std::cout << "\n";
}

int ZmienPoziom(int poziom, unsigned char klawisz) {
    if (klawisz == kod::kPoziomWyzej && poziom < IloscPoziomow - 1)
        ++poziom;
    if (klawisz == kod::kPoziomNizej && poziom > 0)
        --poziom;
    return poziom;
}

int WybierzPoziom(int poziom, unsigned char klawisz) {
    int k = klawisz - kod::kPierwszyPoziom;
    return k >= 0 && k < IloscPoziomow ? k : poziom;
}

platform::TimedKey KlawiszGry(Restarty &restarty) {
    for (;;) {
        std::int64_t termin = restarty.wykonaj(platform::nowMs());
        if (std::optional<platform::TimedKey> k = platform::readKeyEvent(termin, true))
            return *k;
    }
}

// MIDI is heard while a mode plays, and only then.
Gra::Gra(const ZestawDzwiekow &d)
    : dzwieki(d), restarty(std::max(audiere::kQuickFadeMs, d.ciszaPoWyciszeniu())),
      tlumiki([this](audiere::OutputStream *s, int ms) { restarty.tlum(s, ms); }),
      zrodlaMidi(std::min<std::size_t>(platform::midiSources().size(), kod::kNajwiecejZrodel)) {
    platform::listenMidi(true);
}

Gra::~Gra() {
    platform::listenMidi(false);
}

namespace {

// The pedal's key works only where the terminal says when it is let go:
// elsewhere it would hold every damper up for good.
bool klawiszPedalu(int kod) {
    return kod == BankDzwiekow.pedal && platform::releasesReported();
}

} // namespace

namespace {

int kluczMidi(const platform::TimedKey &k) {
    return kNutaMidi + k.channel * 128 + k.note;
}

// The notes MIDI keys hold are let go, and the MIDI pedal rises: a keyboard
// unplugged, or one that says all notes off.
void puscMidi(Gra &gra, std::int64_t czas, bool pedal) {
    for (auto it = gra.trzymane.begin(); it != gra.trzymane.end();) {
        if (it->first < kNutaMidi) {
            ++it;
            continue;
        }
        for (const auto &[d, nuta] : it->second)
            gra.tlumiki.puszczona(d, nuta);
        if (gra.puszczono)
            gra.puszczono(it->first, czas);
        it = gra.trzymane.erase(it);
    }
    if (pedal && gra.tlumiki.pedal()) {
        gra.tlumiki.pedal(false);
        if (gra.pedal)
            gra.pedal(false, czas);
    }
}

// A MIDI event in a mode that plays: a note of the level's instrument at its
// velocity, the pedal, all notes or all sounds off, keyboards come or gone.
void midi(const platform::TimedKey &k, int poziom, Gra &gra) {
    const bool wcisniety = k.event == platform::KeyEvent::Press;
    switch (k.code) {
    case kod::kMidiNuta: {
        gra.klucz = kluczMidi(k);
        const DzwiekBanku *opis = nullptr;
        audiere::OutputStream *d = gra.dzwieki.nuta(poziom, k.note, opis);
        std::vector<std::pair<audiere::OutputStream *, int>> nuty;
        if (d) {
            if (gra.zagrano)
                gra.zagrano(opis->plik, k.velocity);
            gra.restarty.wyzwol(d, k.timeMs, WzmocnienieNuty(k.velocity));
            nuty.emplace_back(d, gra.tlumiki.zagrana(d, opis->tlumik));
        }
        gra.trzymane[gra.klucz] = std::move(nuty);
        break;
    }
    case kod::kMidiPedal:
        gra.tlumiki.pedal(wcisniety);
        if (gra.pedal)
            gra.pedal(wcisniety, k.timeMs);
        break;
    case kod::kMidiKoniecNut:
        puscMidi(gra, k.timeMs, false);
        break;
    case kod::kMidiKoniecDzwiekow:
        puscMidi(gra, k.timeMs, true);
        gra.restarty.anulujWszystkie();
        gra.dzwieki.wycisz(true);
        break;
    case kod::kMidiZrodla:
        // How many were linked when it came: the names may have changed
        // again since (one gone as another came), and the note still goes.
        if (k.velocity < gra.zrodlaMidi)
            puscMidi(gra, k.timeMs, true); // unplugged: no note left hanging
        gra.zrodlaMidi = k.velocity;
        break;
    default:
        break;
    }
}

} // namespace

void LiniaMidi() {
    const std::vector<std::string> zrodla = platform::midiSources();
    if (zrodla.empty())
        return;
    std::string nazwy;
    for (const std::string &z : zrodla)
        nazwy += (nazwy.empty() ? "" : ", ") + z;
    std::cout << Zawin("Klawiatura MIDI: " + nazwy) << "\n";
}

unsigned char WspolneKlawisze(const platform::TimedKey &klawisz, int &poziom, Gra &gra) {
    gra.klucz = -1;
    if (kod::CzyMidi(klawisz.code)) {
        if (klawisz.event == platform::KeyEvent::Press || klawisz.code == kod::kMidiZrodla ||
            klawisz.code == kod::kMidiKoniecNut || klawisz.code == kod::kMidiKoniecDzwiekow)
            midi(klawisz, poziom, gra);
        return 0;
    }
    bool gra_ = klawisz.event == platform::KeyEvent::Press;
    // The last press was the first auto-repeat: its restarts must not sound.
    bool cofa = klawisz.event == platform::KeyEvent::RepeatUndo;
    bool mialDzwiek = false;
    std::vector<std::pair<audiere::OutputStream *, int>> nuty; // those this press starts
    auto zagraj = [&](audiere::OutputStream *d, const std::string &plik, int tlumik) {
        if (gra.zagrano)
            gra.zagrano(plik, kBezPredkosci);
        gra.restarty.wyzwol(d, klawisz.timeMs);
        if (d)
            nuty.emplace_back(d, gra.tlumiki.zagrana(d, tlumik));
    };
    auto kod = static_cast<unsigned char>(klawisz.code);
    poziom = ZmienPoziom(poziom, kod);
    for (int i = 0; (gra_ || cofa) && i < IloscDzwiekow && poziom < IloscPoziomow; ++i) {
        if (MapaKlawiszy[i] == kod && MapaPoziomow[i] == poziom) {
            mialDzwiek = true;
            if (cofa)
                gra.restarty.anuluj(gra.dzwieki.klawisz(i));
            else
                zagraj(gra.dzwieki.klawisz(i), MapaDzwiekow[i], gra.dzwieki.tlumikKlawisza(i));
        }
    }
    poziom = WybierzPoziom(poziom, kod);
    int klucz = kod;
    if (kod == kod::kRozszerzony) {
        // Restarts go on while the second code is awaited (a typed 224 has none).
        kod = static_cast<unsigned char>(KlawiszGry(gra.restarty).code);
        klucz = kStrzalka + kod;
        int slot = SlotStrzalki(kod);
        if ((gra_ || cofa) && slot >= 0 && Klawiszowe[slot] != kPustySkrot) {
            mialDzwiek = true;
            if (cofa)
                gra.restarty.anuluj(gra.dzwieki.skrot(slot));
            else
                zagraj(gra.dzwieki.skrot(slot), Klawiszowe[slot], gra.dzwieki.tlumikSkrotu(slot));
        }
    } else if (gra_ && klawiszPedalu(kod)) {
        gra.tlumiki.pedal(true);
        if (gra.pedal)
            gra.pedal(true, klawisz.timeMs);
    }
    if (gra_) {
        gra.trzymane[klucz] = std::move(nuty);
        gra.klucz = klucz;
    }
    if (cofa && mialDzwiek && gra.cofnij)
        gra.cofnij();
    return kod;
}

void PuszczonyKlawisz(const platform::TimedKey &klawisz, Gra &gra) {
    if (klawisz.code == kod::kMidiPedal) {
        gra.tlumiki.pedal(false);
        if (gra.pedal)
            gra.pedal(false, klawisz.timeMs);
        return;
    }
    int klucz = klawisz.code == kod::kMidiNuta ? kluczMidi(klawisz) : klawisz.code;
    if (klawisz.code == kod::kRozszerzony && klawisz.followed)
        klucz = kStrzalka + KlawiszGry(gra.restarty).code;
    if (auto it = gra.trzymane.find(klucz); it != gra.trzymane.end()) {
        for (const auto &[d, nuta] : it->second)
            gra.tlumiki.puszczona(d, nuta);
        gra.trzymane.erase(it);
    }
    if (gra.puszczono)
        gra.puszczono(klucz, klawisz.timeMs);
    if (klucz == klawisz.code && klawiszPedalu(klucz) && gra.tlumiki.pedal()) {
        gra.tlumiki.pedal(false);
        if (gra.pedal)
            gra.pedal(false, klawisz.timeMs);
    }
}

namespace {

void ekran(int poziom) {
    tk();
    std::cout << "Głośność: " << Glosnosc * 10LL << "%!\n";
    LiniaMidi();
    Poziomy(poziom, 0);
    Opis(poziom, 0);
}

} // namespace

// The next key pressed or repeated; keys let go meanwhile do their part
// without a redraw.
platform::TimedKey NastepnyKlawisz(Gra &gra) {
    for (;;) {
        platform::TimedKey k = KlawiszGry(gra.restarty);
        if (k.event != platform::KeyEvent::Release)
            return k;
        PuszczonyKlawisz(k, gra);
    }
}

void Graj() {
    ZestawDzwiekow dzwieki;
    Gra gra(dzwieki); // refers to the sounds: goes first
    int poziom = 0;
    for (;;) {
        ekran(poziom);
        platform::TimedKey k = NastepnyKlawisz(gra);
        auto klawisz = static_cast<unsigned char>(k.code);
        const bool zKlawiatury = !kod::CzyMidi(k.code);
        if (zKlawiatury && klawisz == kod::kStop && k.event == platform::KeyEvent::Press) {
            for (int i = 0; i < IloscDzwiekow; ++i)
                gra.restarty.anuluj(dzwieki.klawisz(i));
            dzwieki.wycisz(false);
        }
        if (zKlawiatury && klawisz == kod::kGlosniej && Glosnosc != 10 && Glosnosc != INT_MAX) {
            ++Glosnosc;
            dzwieki.ustawGlosnosc();
        }
        if (zKlawiatury && klawisz == kod::kCiszej && Glosnosc != 0 && Glosnosc != INT_MIN) {
            --Glosnosc;
            dzwieki.ustawGlosnosc();
        }
        klawisz = WspolneKlawisze(k, poziom, gra);
        if (klawisz == kod::kEsc)
            return;
    }
}
