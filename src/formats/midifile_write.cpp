// Writing a Standard MIDI File, format 1, a tick a millisecond.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "formats/midifile.h"
#include "text/cp852.h"

namespace {

// 500 ticks a quarter at 500000 microseconds a quarter (120 beats a minute,
// the tempo every reader assumes before a tempo event): a tick is 1 ms.
constexpr int kPodzial = 500;
constexpr std::uint32_t kTempo = 500000;
// The longest delta-time a 4-byte variable-length number holds; longer
// waits are bridged by empty text events.
constexpr std::int64_t kMaxDelta = 0x0FFFFFFF;
// Times are held to about 35 years, so that no rounding overflows.
constexpr double kMaxMs = 1e12;

// At one tick: a note that began earlier ends, then the pedal moves, then
// programs and new notes in the order of the notes, then a note of no length
// ends. A reader that pairs first in first out gets every note back.
enum Klasa { kKoniecNuty, kRuchPedalu, kNowaNuta, kKoniecPustej };

struct Wpis {
    std::int64_t tick;
    int klasa;
    std::size_t kolejnosc;
    std::uint8_t bajty[3];
    int ile;
};

void big(std::string &out, std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
}

void liczba(std::string &out, std::uint32_t v) {
    char bajty[4];
    int n = 0;
    do {
        bajty[n++] = static_cast<char>(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1)
        out += static_cast<char>(bajty[--n] | 0x80);
    out += bajty[0];
}

void delta(std::string &out, std::int64_t ile) {
    for (; ile > kMaxDelta; ile -= kMaxDelta) {
        liczba(out, kMaxDelta);
        out += "\xFF\x01";
        out += '\0';
    }
    liczba(out, static_cast<std::uint32_t>(ile));
}

std::int64_t tick(double ms) {
    return std::llround(std::clamp(std::isnan(ms) ? 0.0 : ms, 0.0, kMaxMs));
}

std::uint8_t zakres(int v, int od, int doo) {
    return static_cast<std::uint8_t>(std::clamp(v, od, doo));
}

std::string chunk(const char *typ, const std::string &dane) {
    std::string out(typ);
    big(out, static_cast<std::uint32_t>(dane.size()), 4);
    return out + dane;
}

std::string sciezkaTempa(const std::string &tytul, std::int64_t koniec) {
    std::string utf8, dane;
    for (unsigned char c : tytul)
        platform::appendUtf8(utf8, c);
    dane += '\0';
    dane += "\xFF\x03";
    liczba(dane, static_cast<std::uint32_t>(utf8.size()));
    dane += utf8;
    dane += '\0';
    dane += "\xFF\x51\x03";
    big(dane, kTempo, 3);
    delta(dane, koniec);
    dane += "\xFF\x2F";
    dane += '\0';
    return chunk("MTrk", dane);
}

std::string sciezkaKanalu(std::vector<Wpis> &wpisy) {
    std::sort(wpisy.begin(), wpisy.end(), [](const Wpis &x, const Wpis &y) {
        if (x.tick != y.tick)
            return x.tick < y.tick;
        if (x.klasa != y.klasa)
            return x.klasa < y.klasa;
        return x.kolejnosc < y.kolejnosc;
    });
    std::string dane;
    std::int64_t teraz = 0;
    for (const Wpis &w : wpisy) {
        delta(dane, w.tick - teraz);
        teraz = w.tick;
        dane.append(reinterpret_cast<const char *>(w.bajty), w.ile);
    }
    dane += '\0';
    dane += "\xFF\x2F";
    dane += '\0';
    return chunk("MTrk", dane);
}

} // namespace

std::string BajtyMidi(const std::string &tytul, const std::vector<NutaMidi> &nuty,
                      const std::vector<PedalMidi> &pedal, double koniecMs) {
    std::vector<Wpis> kanaly[16];
    // Notes by onset (the order given where they start together), so that
    // each program change goes just before the note it is for.
    std::vector<std::size_t> porzadek(nuty.size());
    for (std::size_t i = 0; i < porzadek.size(); ++i)
        porzadek[i] = i;
    std::stable_sort(porzadek.begin(), porzadek.end(), [&](std::size_t x, std::size_t y) {
        return tick(nuty[x].poczatekMs) < tick(nuty[y].poczatekMs);
    });
    int program[16];
    std::fill(std::begin(program), std::end(program), -1);
    std::size_t kolejnosc = 0;
    for (std::size_t i : porzadek) {
        const NutaMidi &n = nuty[i];
        const std::uint8_t k = zakres(n.kanal, 0, 15), w = zakres(n.wysokosc, 0, 127);
        const std::uint8_t p = zakres(n.program, 0, 127), s = zakres(n.sila, 1, 127);
        const std::int64_t od = tick(n.poczatekMs);
        const std::int64_t doo = std::max(od, tick(n.poczatekMs + std::max(0.0, n.dlugoscMs)));
        std::vector<Wpis> &out = kanaly[k];
        if (program[k] != p) {
            // The first program of a channel is set at the start.
            const std::int64_t kiedy = program[k] < 0 ? 0 : od;
            out.push_back({kiedy, kNowaNuta, kolejnosc++, {std::uint8_t(0xC0 | k), p, 0}, 2});
            program[k] = p;
        }
        out.push_back({od, kNowaNuta, kolejnosc++, {std::uint8_t(0x90 | k), w, s}, 3});
        out.push_back({doo,
                       doo == od ? kKoniecPustej : kKoniecNuty,
                       kolejnosc++,
                       {std::uint8_t(0x80 | k), w, 0x40},
                       3});
    }
    for (const PedalMidi &pd : pedal) {
        const std::uint8_t k = zakres(pd.kanal, 0, 15);
        kanaly[k].push_back({tick(pd.czasMs),
                             kRuchPedalu,
                             kolejnosc++,
                             {std::uint8_t(0xB0 | k), 64, zakres(pd.wartosc, 0, 127)},
                             3});
    }
    std::string sciezki = sciezkaTempa(tytul, tick(koniecMs));
    int ile = 1;
    for (std::vector<Wpis> &k : kanaly)
        if (!k.empty()) {
            sciezki += sciezkaKanalu(k);
            ++ile;
        }
    std::string naglowek;
    big(naglowek, 1, 2); // format 1
    big(naglowek, static_cast<std::uint32_t>(ile), 2);
    big(naglowek, kPodzial, 2);
    return chunk("MThd", naglowek) + sciezki;
}
