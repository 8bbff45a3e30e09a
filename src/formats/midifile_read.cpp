// Reading a Standard MIDI File: the chunks and each track's events first,
// every one checked against the end of its track and of the buffer; then all
// tracks' events merged in time order and played through, channel by channel.
#include <algorithm>
#include <cstdint>

#include "formats/midifile.h"

namespace {

// Times are kept exactly as microseconds times kMianownik: each tick adds
// the current microseconds per tick's numerator, and the sum is turned into
// milliseconds once per time asked for.
using Licznik = unsigned __int128;

enum Rodzaj : std::uint8_t { kWlacz, kWylacz, kPedal, kProgram, kTempo, kKoniec };

struct Zdarzenie {
    std::uint64_t tick;
    std::uint32_t tempo; // for kTempo: microseconds per quarter note
    Rodzaj rodzaj;
    std::uint8_t kanal, a, b;
};

struct Naglowek {
    int sciezki = 0;
    std::uint64_t mianownik = 0; // ticks per second's divisor, see Licznik
    std::uint64_t naTik = 0;     // numerator per tick with no tempo event (SMPTE: fixed)
    bool smpte = false;
};

std::uint32_t big(std::string_view b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// One track's events read from [pos, koniec) of the buffer.
class Sciezka {
  public:
    // The chunk at od, its length read; its name kept in nazwa unless null.
    Sciezka(std::string_view b, std::size_t od, int numer, std::string *nazwa, BladMidi &blad)
        : b_(b), od_(od), pos_(od + 8), deklarowany_(pos_ + big(b, od + 4, 4)),
          koniec_(std::min(deklarowany_, b.size())), numer_(numer), nazwa_(nazwa), blad_(blad) {}

    // Appends the events; false with blad_ set on failure.
    bool czytaj(std::vector<Zdarzenie> &out);
    std::size_t koniec() const { return deklarowany_; }

  private:
    bool blad(KodMidi kod, std::size_t bajt) {
        blad_ = {kod, bajt, numer_};
        return false;
    }
    // The end of the track's bytes reached in the middle of an event at od.
    bool zaKoniec(std::size_t od) {
        if (koniec_ == b_.size() && deklarowany_ > b_.size())
            return blad(KodMidi::Uciety, b_.size());
        return blad(KodMidi::PozaSciezka, od);
    }
    bool bajt(std::size_t od, std::uint8_t &v) {
        if (pos_ >= koniec_)
            return zaKoniec(od);
        v = static_cast<unsigned char>(b_[pos_++]);
        return true;
    }
    bool liczba(std::size_t od, std::uint32_t &v);
    bool dane(std::size_t od, std::uint8_t &v) {
        if (!bajt(od, v))
            return false;
        return v < 0x80 || blad(KodMidi::StatusZamiastDanych, pos_ - 1);
    }
    bool meta(std::size_t od, std::uint64_t tick, std::vector<Zdarzenie> &out, bool &koniec);
    bool kanalowe(std::size_t od, std::uint8_t status, std::uint64_t tick,
                  std::vector<Zdarzenie> &out);

    std::string_view b_;
    std::size_t od_, pos_, deklarowany_, koniec_;
    int numer_;
    std::string *nazwa_;
    BladMidi &blad_;
};

bool Sciezka::liczba(std::size_t od, std::uint32_t &v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint8_t c = 0;
        if (!bajt(od, c))
            return false;
        v = v << 7 | (c & 0x7F);
        if (!(c & 0x80))
            return true;
    }
    return blad(KodMidi::DlugaLiczba, pos_ - 4);
}

bool Sciezka::meta(std::size_t od, std::uint64_t tick, std::vector<Zdarzenie> &out, bool &koniec) {
    std::uint8_t typ = 0;
    std::uint32_t n = 0;
    if (!bajt(od, typ) || !liczba(od, n))
        return false;
    if (n > koniec_ - pos_) {
        pos_ = koniec_;
        return zaKoniec(od);
    }
    const std::size_t poczatek = pos_;
    pos_ += n;
    if (typ == 0x2F) {
        koniec = true;
    } else if (typ == 0x51) {
        if (n < 3)
            return blad(KodMidi::ZleTempo, od);
        out.push_back({tick, big(b_, poczatek, 3), kTempo, 0, 0, 0});
    } else if (typ == 0x03 && nazwa_) {
        nazwa_->assign(b_.substr(poczatek, n));
        nazwa_ = nullptr;
    }
    return true;
}

bool Sciezka::kanalowe(std::size_t od, std::uint8_t status, std::uint64_t tick,
                       std::vector<Zdarzenie> &out) {
    const int typ = status & 0xF0;
    const std::uint8_t kanal = status & 0x0F;
    std::uint8_t a = 0, b = 0;
    if (!dane(od, a))
        return false;
    if (typ != 0xC0 && typ != 0xD0 && !dane(od, b))
        return false;
    if (typ == 0x90 && b > 0)
        out.push_back({tick, 0, kWlacz, kanal, a, b});
    else if (typ == 0x80 || typ == 0x90)
        out.push_back({tick, 0, kWylacz, kanal, a, b});
    else if (typ == 0xB0 && a == 64)
        out.push_back({tick, 0, kPedal, kanal, a, b});
    else if (typ == 0xC0)
        out.push_back({tick, 0, kProgram, kanal, a, 0});
    return true;
}

bool Sciezka::czytaj(std::vector<Zdarzenie> &out) {
    std::uint64_t tick = 0;
    // Running status goes on over meta and SysEx events, which a valid file
    // never follows with a data byte, so a lenient writer's file reads too.
    std::uint8_t biezacy = 0;
    bool koniec = false;
    while (!koniec && pos_ < koniec_) {
        const std::size_t od = pos_;
        std::uint32_t delta = 0;
        std::uint8_t status = 0;
        if (!liczba(od, delta) || !bajt(od, status))
            return false;
        tick += delta;
        if (status < 0x80) {
            if (!biezacy)
                return blad(KodMidi::BrakStatusu, pos_ - 1);
            --pos_;
            status = biezacy;
        } else if (status < 0xF0) {
            biezacy = status;
        }
        bool ok = true;
        if (status == 0xFF) {
            ok = meta(od, tick, out, koniec);
        } else if (status == 0xF0 || status == 0xF7) { // SysEx, either form: skipped
            std::uint32_t n = 0;
            if (!liczba(od, n))
                return false;
            if (n > koniec_ - pos_)
                return zaKoniec(od);
            pos_ += n;
        } else if (status >= 0xF0) {
            return blad(KodMidi::ZlyStatus, pos_ - 1);
        } else {
            ok = kanalowe(od, status, tick, out);
        }
        if (!ok)
            return false;
    }
    // A track that ends without its End of Track event is taken as it is,
    // unless the file was cut in it.
    if (!koniec && deklarowany_ > b_.size())
        return blad(KodMidi::Uciety, b_.size());
    if (deklarowany_ > b_.size())
        return blad(KodMidi::DlugoscZaKoncem, od_ + 4);
    out.push_back({tick, 0, kKoniec, 0, 0, 0});
    return true;
}

bool czytajNaglowek(std::string_view b, Naglowek &n, std::size_t &pos, BladMidi &blad) {
    if (b.substr(0, 4) != "MThd") {
        blad = {KodMidi::NieMidi, 0, 0};
        return false;
    }
    if (b.size() < 8) {
        blad = {KodMidi::Uciety, b.size(), 0};
        return false;
    }
    const std::uint32_t dlugosc = big(b, 4, 4);
    if (dlugosc < 6) {
        blad = {KodMidi::ZlyNaglowek, 4, 0};
        return false;
    }
    if (dlugosc > b.size() - 8) {
        blad = {KodMidi::Uciety, b.size(), 0};
        return false;
    }
    const std::uint32_t format = big(b, 8, 2), podzial = big(b, 12, 2);
    n.sciezki = static_cast<int>(big(b, 10, 2));
    if (format >= 2) {
        blad = {format == 2 ? KodMidi::Format2 : KodMidi::NieznanyFormat, 8, 0};
        return false;
    }
    if (n.sciezki == 0) {
        blad = {KodMidi::ZlyNaglowek, 10, 0};
        return false;
    }
    if (podzial & 0x8000) {
        // SMPTE: frames a second (29 is 30000/1001) and ticks a frame.
        const int klatki = 256 - static_cast<int>(podzial >> 8), naKlatke = podzial & 0xFF;
        if ((klatki != 24 && klatki != 25 && klatki != 29 && klatki != 30) || naKlatke == 0) {
            blad = {KodMidi::ZlyPodzial, 12, 0};
            return false;
        }
        n.smpte = true;
        n.naTik = klatki == 29 ? 1001000 : 1000000;
        n.mianownik = static_cast<std::uint64_t>(klatki == 29 ? 30 : klatki) * naKlatke;
    } else {
        if (podzial == 0) {
            blad = {KodMidi::ZlyPodzial, 12, 0};
            return false;
        }
        n.naTik = 500000; // 120 beats a minute until a tempo event says otherwise
        n.mianownik = podzial;
    }
    pos = 8 + dlugosc;
    return true;
}

bool czytajSciezki(std::string_view b, int ile, std::size_t pos, std::vector<Zdarzenie> &out,
                   std::string &nazwa, BladMidi &blad) {
    for (int numer = 1; numer <= ile;) {
        if (pos == b.size()) {
            blad = {KodMidi::BrakSciezki, pos, numer};
            return false;
        }
        if (b.size() - pos < 8) {
            blad = {KodMidi::Uciety, b.size(), numer};
            return false;
        }
        const std::string_view typ = b.substr(pos, 4);
        const std::size_t dlugosc = big(b, pos + 4, 4), dane = pos + 8;
        if (typ == "MTrk") {
            Sciezka s(b, pos, numer, numer == 1 ? &nazwa : nullptr, blad);
            if (!s.czytaj(out))
                return false;
            ++numer;
        } else if (!std::all_of(typ.begin(), typ.end(), [](char c) {
                       return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9');
                   })) {
            blad = {KodMidi::NieSciezka, pos, numer};
            return false;
        } else if (dlugosc > b.size() - dane) { // a chunk of another kind, cut
            blad = {KodMidi::Uciety, b.size(), 0};
            return false;
        }
        pos = dane + dlugosc;
    }
    return true;
}

double milisekundy(Licznik licznik, std::uint64_t mianownik) {
    return static_cast<double>(static_cast<long double>(licznik) /
                               (static_cast<long double>(mianownik) * 1000));
}

// All tracks played through in time order, as one instrument hears them.
void zagraj(std::vector<Zdarzenie> &zdarzenia, const Naglowek &n, Midi &midi) {
    std::stable_sort(zdarzenia.begin(), zdarzenia.end(),
                     [](const Zdarzenie &x, const Zdarzenie &y) { return x.tick < y.tick; });
    Licznik licznik = 0;
    std::uint64_t naTik = n.naTik, tick = 0;
    int program[16] = {};
    // The notes sounding, first in first out per channel and pitch: a chain
    // through the notes from the oldest (glowa) to the newest (ogon).
    constexpr std::size_t kKlucze = std::size_t{16} * 128;
    std::vector<int> glowa(kKlucze, -1), ogon(kKlucze, -1), nastepna;
    std::vector<Licznik> start;
    const auto ms = [&](Licznik l) { return milisekundy(l, n.mianownik); };
    for (const Zdarzenie &z : zdarzenia) {
        licznik += static_cast<Licznik>(z.tick - tick) * naTik;
        tick = z.tick;
        const int klucz = z.kanal * 128 + z.a;
        if (z.rodzaj == kTempo && !n.smpte) {
            naTik = z.tempo;
        } else if (z.rodzaj == kProgram) {
            program[z.kanal] = z.a;
        } else if (z.rodzaj == kPedal) {
            midi.pedal.push_back({ms(licznik), z.kanal, z.b});
        } else if (z.rodzaj == kWlacz) {
            const int i = static_cast<int>(midi.nuty.size());
            midi.nuty.push_back({ms(licznik), 0, z.a, z.b, z.kanal, program[z.kanal]});
            start.push_back(licznik);
            nastepna.push_back(-1);
            (ogon[klucz] < 0 ? glowa[klucz] : nastepna[ogon[klucz]]) = i;
            ogon[klucz] = i;
        } else if (z.rodzaj == kWylacz && glowa[klucz] >= 0) {
            const int i = glowa[klucz];
            midi.nuty[i].dlugoscMs = ms(licznik - start[i]);
            glowa[klucz] = nastepna[i];
            if (glowa[klucz] < 0)
                ogon[klucz] = -1;
            nastepna[i] = -2; // ended
        }
    }
    midi.koniecMs = ms(licznik);
    // A note never released sounds until the file ends.
    for (std::size_t i = 0; i < nastepna.size(); ++i)
        if (nastepna[i] != -2)
            midi.nuty[i].dlugoscMs = ms(licznik - start[i]);
}

} // namespace

bool CzytajMidi(std::string_view bajty, Midi &midi, BladMidi &blad) {
    Naglowek n;
    std::size_t pos = 0;
    std::vector<Zdarzenie> zdarzenia;
    Midi wynik;
    if (!czytajNaglowek(bajty, n, pos, blad) ||
        !czytajSciezki(bajty, n.sciezki, pos, zdarzenia, wynik.nazwa, blad))
        return false;
    zagraj(zdarzenia, n, wynik);
    midi = std::move(wynik);
    return true;
}

std::string OpisBleduMidi(const BladMidi &blad) {
    const char *co = "";
    switch (blad.kod) {
    case KodMidi::NieMidi:
        return "to nie jest plik MIDI (nie zaczyna się od nagłówka MThd)";
    case KodMidi::ZlyNaglowek:
        co = "nagłówek pliku MIDI jest za krótki albo nie podaje żadnej ścieżki";
        break;
    case KodMidi::Format2:
        co = "pliki MIDI formatu 2 (niezależne sekwencje) nie są obsługiwane; zapisz utwór "
             "w programie muzycznym jako format 0 lub 1";
        break;
    case KodMidi::NieznanyFormat:
        co = "nieznany format pliku MIDI (znane są 0, 1 i 2)";
        break;
    case KodMidi::ZlyPodzial:
        co = "nagłówek podaje złą liczbę tyknięć na ćwierćnutę lub na klatkę";
        break;
    case KodMidi::Uciety:
        co = "plik się urywa, jest niepełny; skopiuj lub pobierz go jeszcze raz";
        break;
    case KodMidi::DlugoscZaKoncem:
        co = "długość ścieżki sięga poza koniec pliku";
        break;
    case KodMidi::PozaSciezka:
        co = "zdarzenie wychodzi poza koniec ścieżki, jaki podaje jej długość";
        break;
    case KodMidi::DlugaLiczba:
        co = "liczba zapisana na więcej niż 4 bajtach";
        break;
    case KodMidi::BrakStatusu:
        co = "bajt danych bez bajtu statusu przed nim";
        break;
    case KodMidi::ZlyStatus:
        co = "bajt statusu, którego nie może być w pliku MIDI";
        break;
    case KodMidi::StatusZamiastDanych:
        co = "bajt statusu w miejscu bajtu danych";
        break;
    case KodMidi::ZleTempo:
        co = "zmiana tempa krótsza niż 3 bajty";
        break;
    case KodMidi::BrakSciezki:
        co = "plik kończy się przed ścieżką, którą zapowiada nagłówek; jest niepełny";
        break;
    case KodMidi::NieSciezka:
        co = "tu powinna zaczynać się ścieżka (MTrk); długość ścieżki przed nią jest zła";
        break;
    }
    std::string gdzie = "bajt " + std::to_string(blad.bajt);
    if (blad.sciezka > 0)
        gdzie += ", ścieżka " + std::to_string(blad.sciezka);
    return gdzie + ": " + co;
}
