// A MIDI file from any bytes: what reads holds notes in range and in order,
// and, written again, reads back as the same notes on whole milliseconds.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

#include "formats/midifile.h"
#include "fuzz/check.h"

namespace {

// Onset, channel, pitch, velocity, program; the ends apart, as a key struck
// again before its release pairs its note offs in order of the ends.
using Uderzenie = std::tuple<double, int, int, int, int>;
using Koniec = std::tuple<int, int, double>;

void rozloz(const std::vector<NutaMidi> &nuty, std::vector<Uderzenie> &u, std::vector<Koniec> &k) {
    for (const NutaMidi &n : nuty) {
        const double od = std::round(n.poczatekMs);
        u.emplace_back(od, n.kanal, n.wysokosc, n.sila, n.program);
        k.emplace_back(n.kanal, n.wysokosc, std::round(n.poczatekMs + n.dlugoscMs));
    }
    std::sort(u.begin(), u.end());
    std::sort(k.begin(), k.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Midi a;
    BladMidi blad;
    if (!CzytajMidi(std::string_view(reinterpret_cast<const char *>(data), size), a, blad)) {
        FUZZ_CHECK(blad.bajt <= size);
        FUZZ_CHECK(!OpisBleduMidi(blad).empty());
        return 0;
    }
    bool pisalne = true; // every time within what the writer keeps
    for (std::size_t i = 0; i < a.nuty.size(); ++i) {
        const NutaMidi &n = a.nuty[i];
        FUZZ_CHECK(n.poczatekMs >= 0 && n.dlugoscMs >= 0);
        FUZZ_CHECK(i == 0 || a.nuty[i - 1].poczatekMs <= n.poczatekMs);
        FUZZ_CHECK(n.wysokosc >= 0 && n.wysokosc <= 127 && n.sila >= 1 && n.sila <= 127);
        FUZZ_CHECK(n.kanal >= 0 && n.kanal <= 15 && n.program >= 0 && n.program <= 127);
        pisalne &= n.poczatekMs + n.dlugoscMs < 1e12;
    }
    for (std::size_t i = 0; i < a.pedal.size(); ++i) {
        FUZZ_CHECK(i == 0 || a.pedal[i - 1].czasMs <= a.pedal[i].czasMs);
        FUZZ_CHECK(a.pedal[i].wartosc >= 0 && a.pedal[i].wartosc <= 127);
    }
    if (!pisalne)
        return 0;
    Midi b;
    FUZZ_CHECK(CzytajMidi(BajtyMidi("", a.nuty, a.pedal), b, blad));
    FUZZ_CHECK(b.nuty.size() == a.nuty.size() && b.pedal.size() == a.pedal.size());
    std::vector<Uderzenie> ua, ub;
    std::vector<Koniec> ka, kb;
    rozloz(a.nuty, ua, ka);
    rozloz(b.nuty, ub, kb);
    FUZZ_CHECK(ua == ub && ka == kb);
    return 0;
}
