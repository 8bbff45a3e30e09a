#include "piano/piano.h"

#include <climits>
#include <iostream>
#include <optional>

#include "keys/keycodes.h"
#include "keys/keyqueue.h"
#include "piano/sounds.h"
#include "shell/screen.h"
#include "shell/state.h"
#include "sys/clock.h"
#include "term/terminal.h"

void Poziomy(int current, int page) {
    std::cout << "Lista poziomów: \n";
    // Every level is listed, so ten and more stay visible.
    for (int i = page * 10; i < IloscPoziomow; ++i) {
        std::cout << (i - page * 10 == current ? " -> " : "  - ") << i + 1 << ". "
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
        if (std::optional<platform::TimedKey> k = platform::readKeyEvent(termin))
            return *k;
    }
}

unsigned char WspolneKlawisze(const platform::TimedKey &klawisz, int &poziom,
                              const ZestawDzwiekow &dzwieki, Restarty &restarty,
                              const std::function<void(const std::string &)> &zagrano,
                              const std::function<void()> &cofnij) {
    bool gra = klawisz.event == platform::KeyEvent::Press;
    // The last press was the first auto-repeat: its restarts must not sound.
    bool cofa = klawisz.event == platform::KeyEvent::RepeatUndo;
    bool mialDzwiek = false;
    auto kod = static_cast<unsigned char>(klawisz.code);
    poziom = ZmienPoziom(poziom, kod);
    for (int i = 0; (gra || cofa) && i < IloscDzwiekow && poziom < IloscPoziomow; ++i) {
        if (MapaKlawiszy[i] == kod && MapaPoziomow[i] == poziom) {
            mialDzwiek = true;
            if (cofa) {
                restarty.anuluj(dzwieki.klawisz(i));
                continue;
            }
            if (zagrano)
                zagrano(MapaDzwiekow[i]);
            restarty.wyzwol(dzwieki.klawisz(i), klawisz.timeMs);
        }
    }
    poziom = WybierzPoziom(poziom, kod);
    if (kod == kod::kRozszerzony) {
        // Restarts go on while the second code is awaited (a typed 224 has none).
        kod = static_cast<unsigned char>(KlawiszGry(restarty).code);
        int slot = SlotStrzalki(kod);
        if ((gra || cofa) && slot >= 0 && Klawiszowe[slot] != kPustySkrot) {
            mialDzwiek = true;
            if (cofa)
                restarty.anuluj(dzwieki.skrot(slot));
            else if (zagrano)
                zagrano(Klawiszowe[slot]);
            if (gra)
                restarty.wyzwol(dzwieki.skrot(slot), klawisz.timeMs);
        }
    }
    if (cofa && mialDzwiek && cofnij)
        cofnij();
    return kod;
}

namespace {

void ustawGlosnoscKlawiszy(const ZestawDzwiekow &dzwieki) {
    for (int i = 0; i < IloscDzwiekow; ++i)
        if (audiere::OutputStream *d = dzwieki.klawisz(i))
            d->setVolume(static_cast<float>(Glosnosc) / 10);
}

void ekran(int poziom) {
    tk();
    std::cout << "Głośność: " << Glosnosc * 10LL << "%!\n";
    Poziomy(poziom, 0);
    Opis(poziom, 0);
}

} // namespace

void Graj() {
    ZestawDzwiekow dzwieki;
    Restarty restarty; // refers to the sounds: goes first
    int poziom = 0;
    for (;;) {
        ekran(poziom);
        platform::TimedKey k = KlawiszGry(restarty);
        auto klawisz = static_cast<unsigned char>(k.code);
        if (klawisz == kod::kStop && k.event == platform::KeyEvent::Press) {
            for (int i = 0; i < IloscDzwiekow; ++i) {
                audiere::OutputStream *d = dzwieki.klawisz(i);
                restarty.anuluj(d);
                if (d && d->isPlaying())
                    d->stop();
            }
        }
        if (klawisz == kod::kGlosniej && Glosnosc != 10 && Glosnosc != INT_MAX) {
            ++Glosnosc;
            ustawGlosnoscKlawiszy(dzwieki);
        }
        if (klawisz == kod::kCiszej && Glosnosc != 0 && Glosnosc != INT_MIN) {
            --Glosnosc;
            ustawGlosnoscKlawiszy(dzwieki);
        }
        klawisz = WspolneKlawisze(k, poziom, dzwieki, restarty);
        if (klawisz == kod::kEsc)
            return;
    }
}
