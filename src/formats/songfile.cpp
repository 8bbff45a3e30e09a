#include "formats/songfile.h"

#include <cerrno>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "formats/datafile.h"
#include "sys/files.h"
#include "sys/newfile.h"
#include "text/charset.h"
#include "text/controls.h"
#include "text/tokenizer.h"

const char kNazwaZeSterujacymi[] = "Nazwa pliku nie może zawierać znaków sterujących!";

bool MaZnakSterujacy(const std::string &nazwa) {
    for (unsigned char c : nazwa)
        if (platform::isControl(c))
            return true;
    return false;
}

std::string TekstUtworu(const std::string &tytul, const std::string &rok, int n,
                        const std::string *dzwieki, const std::int64_t *pauzy) {
    std::ostringstream tekst;
    tekst << tytul << ' ' << rok << ' ' << n << ' ';
    for (int i = 0; i < n; ++i)
        tekst << dzwieki[i] << ' ' << pauzy[i] << ' ';
    return platform::encodeDataFile(tekst.str());
}

bool ZapiszUtwor(const std::string &nazwa, const std::string &tytul, const std::string &rok, int n,
                 const std::string *dzwieki, const std::int64_t *pauzy, int *powod) {
    return platform::writeFileAtomically(platform::pathToCreate(nazwa + ".tsf"),
                                         TekstUtworu(tytul, rok, n, dzwieki, pauzy), powod);
}

namespace {
const char kTsf[] = ".tsf";
constexpr std::size_t kDlugoscTsf = sizeof kTsf - 1;

bool maTsf(const std::string &nazwa) {
    return nazwa.size() >= kDlugoscTsf &&
           nazwa.compare(nazwa.size() - kDlugoscTsf, kDlugoscTsf, kTsf) == 0;
}

bool istnieje(const std::string &plik) {
    struct stat st;
    return ::lstat(platform::pathToOpen(plik).c_str(), &st) == 0;
}
} // namespace

std::string NazwaUtworu(const std::string &wpisana) {
    return maTsf(wpisana) ? wpisana.substr(0, wpisana.size() - kDlugoscTsf) : wpisana;
}

std::string PlikUtworu(const std::string &wpisana) {
    if (!maTsf(wpisana))
        return wpisana + kTsf;
    if (!istnieje(wpisana) && istnieje(wpisana + kTsf))
        return wpisana + kTsf;
    return wpisana;
}

std::string ZapiszUtworJakoNowy(const std::string &nazwa, const std::string &tytul,
                                const std::string &rok, int n, const std::string *dzwieki,
                                const std::int64_t *pauzy, int *powod) {
    int blad = EEXIST;
    // A name is taken by creating it, so that no other file can be under it
    // when the song replaces the empty file.
    for (int i = 1; blad == EEXIST && i < 1000; ++i) {
        std::string proba = i == 1 ? nazwa : nazwa + "-" + std::to_string(i);
        std::string plik = platform::pathToCreate(proba + kTsf);
        blad = platform::createNewFile(plik);
        if (blad != 0)
            continue;
        if (ZapiszUtwor(proba, tytul, rok, n, dzwieki, pauzy, &blad))
            return proba + kTsf;
        ::unlink(plik.c_str());
    }
    if (powod)
        *powod = blad;
    return {};
}

Wczytanie CzytajUtwor(std::string_view bajty, Utwor &utwor, std::string &blad) {
    platform::DataText dane = platform::decodeDataFile(bajty);
    PolaPliku pola(dane.text);
    Utwor u;
    int n = 0;
    auto zly = [&] {
        blad = pola.blad();
        return Wczytanie::Bledny;
    };
    if (!pola.slowo("tytuł", u.tytul) || !pola.liczba("rok", u.rok) ||
        !pola.liczba("ilość nut", n, true))
        return zly();
    // Notes are read as they come, so a count the file cannot back allocates nothing.
    for (int i = 1; i <= n; ++i) {
        std::string dzwiek;
        int pauza = 0;
        std::string nr = " nuty nr " + std::to_string(i);
        if (!pola.slowo("nazwa dźwięku" + nr, dzwiek) || !pola.liczba("pauza" + nr, pauza, true))
            return zly();
        u.dzwieki.push_back(std::move(dzwiek));
        u.pauzy.push_back(pauza);
    }
    PodkreslenieNaSpacje(u.tytul);
    utwor = std::move(u);
    return Wczytanie::Ok;
}

Wczytanie WczytajUtwor(const std::string &plik, Utwor &utwor, std::string &blad, int *powod) {
    std::string bajty;
    if (int e = platform::readFile(platform::pathToOpen(plik), bajty)) {
        if (powod)
            *powod = e;
        return Wczytanie::BrakPliku;
    }
    return CzytajUtwor(bajty, utwor, blad);
}

Rozne RozneDzwieki(const std::vector<std::string> &dzwieki) {
    Rozne r;
    // Keys view the song's own names, which outlive the map.
    std::unordered_map<std::string_view, int> pozycje;
    pozycje.reserve(dzwieki.size());
    r.indeksy.reserve(dzwieki.size());
    for (const std::string &nazwa : dzwieki) {
        auto [it, nowa] = pozycje.try_emplace(nazwa, static_cast<int>(r.nazwy.size()));
        if (nowa)
            r.nazwy.push_back(nazwa);
        r.indeksy.push_back(it->second);
    }
    return r;
}
