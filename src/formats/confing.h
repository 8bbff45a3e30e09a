// Confing.tdf as a record: read from its bytes and written, without a screen.
#pragma once

#include <string>
#include <string_view>

// Used when Confing.tdf is missing or a field cannot be read.
constexpr int kDomyslnaGlosnosc = 8;
constexpr int kDomyslneTlo = 0;
constexpr int kDomyslneLitery = 8;

// The volume that Confing.tdf in the working directory sets, read as
// InitConfing reads it (kDomyslnaGlosnosc without the file or the field);
// silent, for the tools that play no screen.
int GlosnoscZConfing();

// Its name, in the working directory.
extern const char kPlikConfing[];

// The seven settings the file holds, in its order.
struct UstawieniaConfing {
    int glosnosc = kDomyslnaGlosnosc;
    int tlo = kDomyslneTlo;
    int litery = kDomyslneLitery;
    std::string skroty[4] = {"0", "0", "0", "0"};
};

// The fields as bits, for what a copy of the program changed.
enum : unsigned { kPoleGlosnosc = 1u, kPoleTlo = 2u, kPoleLitery = 4u };
// Arrow slot 0 to 3 (up, left, down, right).
constexpr unsigned PoleSkrotu(int slot) {
    return 8u << slot;
}
constexpr unsigned kPoleKolory = kPoleTlo | kPoleLitery;

// The fields in which a and b differ.
unsigned RozneConfing(const UstawieniaConfing &a, const UstawieniaConfing &b);

// Confing.tdf read from its bytes, without the file system. A field that
// cannot be read holds its default, and the fields after it are still read.
struct OdczytConfing : UstawieniaConfing {
    // Per field, what was wrong with it ("wiersz L, kolumna C: ..."); a file
    // that ends early names only its first missing field.
    std::string bledy[7];
    int koniecOd = 7;  // the first field the file does not hold
    std::string uwaga; // a character the code page lacks, or empty
};
OdczytConfing CzytajConfing(std::string_view bajty);
// The fields the file holds in a form that reads (pole: 0 to 6).
bool PoleCzytelne(const OdczytConfing &c, int pole);

// What a save writes when other copies may have saved meanwhile: the fields
// this copy changed (zmienione, values from nasze) over what the file holds
// now (teraz); a field the file does not hold readably is this copy's too.
// Two colours that would come out equal (each copy chose one) are both this
// copy's: the later change wins for the pair, and the screen stays readable.
UstawieniaConfing ScalConfing(const OdczytConfing &teraz, const UstawieniaConfing &nasze,
                              unsigned zmienione);

// The record SaveConfing writes for these values.
std::string RekordConfing(int glosnosc, int tlo, int litery, const std::string skroty[4]);
std::string RekordConfing(const UstawieniaConfing &u);
