// Levels.tdf from any bytes: complete levels only, names and descriptions
// whole non-empty tokens.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "piano/keymap.h"
#include "text/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    OdczytLevels l = CzytajLevels(std::string_view(reinterpret_cast<const char *>(data), size));
    // Names and descriptions are kept in pairs, so their counts match whether or not the whole
    // file read.
    FUZZ_CHECK(l.nazwy.size() == l.opisy.size());
    // When the count line itself fails, no level is kept and the error text must say why.
    if (!l.iloscOk) {
        FUZZ_CHECK(l.nazwy.empty() && !l.blad.empty());
        return 0;
    }
    FUZZ_CHECK(l.nazwy.size() <= static_cast<std::size_t>(l.ilosc));
    // The error text is empty exactly when every promised level arrived; a short file keeps only
    // its complete levels.
    FUZZ_CHECK(l.blad.empty() == (l.nazwy.size() == static_cast<std::size_t>(l.ilosc)));
    for (std::size_t i = 0; i < l.nazwy.size(); ++i) {
        FUZZ_CHECK(!l.nazwy[i].empty() && !l.opisy[i].empty());
        // Joining name and description checks both in one loop: neither may hold a field-space
        // byte.
        for (unsigned char c : l.nazwy[i] + l.opisy[i])
            FUZZ_CHECK(!platform::isFieldSpace(c));
    }
    return 0;
}
