// A song file from any bytes: what reads, written again with its touch,
// reads back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/songfile.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Utwor a;
    std::string blad;
    if (CzytajUtwor(std::string_view(reinterpret_cast<const char *>(data), size), a, blad) !=
        Wczytanie::Ok) {
        FUZZ_CHECK(!blad.empty());
        return 0;
    }
    FUZZ_CHECK(a.dzwieki.size() == a.pauzy.size());
    for (int p : a.pauzy)
        FUZZ_CHECK(p >= 0);
    // A touch kept whole, or none with the reason why.
    FUZZ_CHECK(a.dotyk.nuty.empty() || a.dotyk.nuty.size() == a.dzwieki.size());
    FUZZ_CHECK(a.pominietyDotyk.empty() || a.dotyk == Dotyk());
    // The title as the creator takes it: underscores where spaces are shown.
    std::string tytul = a.tytul;
    std::replace(tytul.begin(), tytul.end(), ' ', '_');
    std::vector<std::int64_t> pauzy(a.pauzy.begin(), a.pauzy.end());
    std::string zapis =
        TekstUtworu(tytul, std::to_string(a.rok), static_cast<int>(a.dzwieki.size()),
                    a.dzwieki.data(), pauzy.data(), &a.dotyk);
    Utwor b;
    FUZZ_CHECK(CzytajUtwor(zapis, b, blad) == Wczytanie::Ok);
    FUZZ_CHECK(b.tytul == a.tytul && b.rok == a.rok);
    FUZZ_CHECK(b.dzwieki == a.dzwieki && b.pauzy == a.pauzy);
    FUZZ_CHECK(a.dotyk.pusty() ? b.dotyk.pusty() : b.dotyk == a.dotyk);
    return 0;
}
