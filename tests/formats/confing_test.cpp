// The Confing.tdf record merged: this copy's changed fields written over the
// file as it is now.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "formats/confing.h"

namespace {

UstawieniaConfing ustawienia(int glosnosc, int tlo, int litery,
                             std::vector<std::string> skroty = {"0", "0", "0", "0"}) {
    UstawieniaConfing u;
    u.glosnosc = glosnosc;
    u.tlo = tlo;
    u.litery = litery;
    for (int s = 0; s < 4; ++s)
        u.skroty[s] = skroty[s];
    return u;
}

} // namespace

TEST(ConfingMerge, ChangedFieldsGoOverTheFileAsItIsNow) {
    const UstawieniaConfing nasze = ustawienia(4, 1, 14, {"a.wav", "0", "0", "d.wav"});
    struct Case {
        const char *what;
        std::string teraz; // the file now
        unsigned zmienione;
        std::string zapis;
    } cases[] = {
        {"nothing changed: the file stays", "9 2 3 x y z w ", 0, "9 2 3 x y z w "},
        {"the volume only", "9 2 3 x y z w ", kPoleGlosnosc, "4 2 3 x y z w "},
        {"a colour and a slot", "9 2 3 x y z w ", kPoleLitery | PoleSkrotu(3),
         "9 2 14 x y z d.wav "},
        {"everything", "9 2 3 x y z w ", ~0u, "4 1 14 a.wav 0 0 d.wav "},
        {"no file: all ours", "", 0, "4 1 14 a.wav 0 0 d.wav "},
        {"a field that does not read is ours", "9 x 3 x y z w ", 0, "9 1 3 x y z w "},
        {"a file cut short: the rest is ours", "9 2 3 x", 0, "9 2 3 x 0 0 d.wav "},
        // The other copy's background and this copy's letters would be one
        // colour: this copy's pair is written whole.
        {"colours that would be equal", "9 14 3 x y z w ", kPoleLitery, "9 1 14 x y z w "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OdczytConfing teraz = CzytajConfing(c.teraz);
        if (c.teraz.empty())
            teraz.koniecOd = 0; // as for a file that is not there
        EXPECT_EQ(RekordConfing(ScalConfing(teraz, nasze, c.zmienione)), c.zapis);
    }
    EXPECT_EQ(RozneConfing(nasze, nasze), 0u);
    EXPECT_EQ(RozneConfing(nasze, ustawienia(4, 2, 14, {"a.wav", "0", "b.wav", "d.wav"})),
              kPoleTlo | PoleSkrotu(2));
}
