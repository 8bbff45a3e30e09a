// Bank.tdf from any bytes: what reads, written again, reads back as the same
// text, every sound with an instrument and a note in range.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/bank.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Bank a;
    std::string blad;
    if (!CzytajBank(std::string_view(reinterpret_cast<const char *>(data), size), a, blad)) {
        FUZZ_CHECK(!blad.empty() && a.pusty());
        return 0;
    }
    for (const DzwiekBanku &d : a.dzwieki) {
        FUZZ_CHECK(d.instrument >= 0 &&
                   static_cast<std::size_t>(d.instrument) < a.instrumenty.size());
        FUZZ_CHECK(d.nuta >= 0 && d.nuta <= 127);
        FUZZ_CHECK(d.tlumik >= kBezTlumika && d.tlumik <= kNajdluzszyTlumik);
        FUZZ_CHECK(a.dzwiek(d.plik) == &d && a.nuta(d.instrument, d.nuta) == &d);
    }
    const std::string tekst = TekstBanku(a);
    Bank b;
    FUZZ_CHECK(CzytajBank(tekst, b, blad));
    FUZZ_CHECK(TekstBanku(b) == tekst);
    return 0;
}
