/*
 * Reads and writes song files as space-separated text: title, year, note count, then a sound name
 * and a pause per note, and optionally a touch record that begins with kZnacznikDotyku.
 * TekstUtworu builds that text and encodes it with platform::encodeDataFile; the three save
 * functions differ only in how the file is put in place. CzytajUtwor decodes the bytes and fills a
 * local Utwor that reaches the caller only on success, so a failed read leaves the caller's song
 * unchanged. A bad touch record drops only the touch, and its error is kept in pominietyDotyk.
 * RozneDzwieki and PrzebiegUtworu derive from a song that has been read: its distinct names, and
 * its timed moments.
 */
#include "formats/songfile.h"

#include <algorithm>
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

// Checks each byte with platform::isControl; an empty name has none and passes.
bool MaZnakSterujacy(const std::string &nazwa) {
    for (unsigned char c : nazwa)
        if (platform::isControl(c))
            return true;
    return false;
}

bool Dotyk::pusty() const {
    // An empty nuty vector counts as all unknown, and the first note with a known length or
    // velocity ends the check.
    for (const DotykNuty &d : nuty)
        if (d.trzymana != kNieznanaDlugosc || d.predkosc != kBezPredkosci)
            return false;
    return pedal.empty();
}

namespace {

// The touch after the notes, in the plain format's fields: each one token
// and one space.
void dopiszDotyk(std::ostringstream &tekst, int n, const Dotyk &d) {
    // The count written is n, not d.nuty.size(), so the reader's check that the touch count equals
    // the note count passes for every file written here.
    tekst << kZnacznikDotyku << ' ' << kWersjaDotyku << ' ' << n << ' ';
    for (int i = 0; i < n; ++i) {
        // A touch shorter than the song pads with defaults, and entries past n are dropped: with
        // n=3 and one entry, notes 2 and 3 are written as "? - ".
        const DotykNuty t = static_cast<std::size_t>(i) < d.nuty.size() ? d.nuty[i] : DotykNuty{};
        if (t.trzymana == kNieznanaDlugosc)
            tekst << "? ";
        else
            tekst << t.trzymana << ' ';
        if (t.predkosc == kBezPredkosci)
            tekst << "- ";
        else
            tekst << t.predkosc << ' ';
    }
    // czytajDotyk refuses a time earlier than the one before it, so pedal changes must be stored
    // in nondecreasing ms order, or the whole touch is dropped when the file is read back.
    tekst << d.pedal.size() << ' ';
    for (const ZmianaPedalu &z : d.pedal)
        tekst << z.ms << ' ' << (z.wcisniety ? 1 : 0) << ' ';
}

} // namespace

// dzwieki and pauzy must each hold at least n entries.
std::string TekstUtworu(const std::string &tytul, const std::string &rok, int n,
                        const std::string *dzwieki, const std::int64_t *pauzy, const Dotyk *dotyk) {
    std::ostringstream tekst;
    tekst << tytul << ' ' << rok << ' ' << n << ' ';
    for (int i = 0; i < n; ++i)
        tekst << dzwieki[i] << ' ' << pauzy[i] << ' ';
    // An empty touch writes nothing after the notes, so the file stays in the plain format.
    if (dotyk && !dotyk->pusty())
        dopiszDotyk(tekst, n, *dotyk);
    return platform::encodeDataFile(tekst.str());
}

bool ZapiszUtwor(const std::string &nazwa, const std::string &tytul, const std::string &rok, int n,
                 const std::string *dzwieki, const std::int64_t *pauzy, int *powod,
                 const Dotyk *dotyk) {
    return platform::writeFileAtomically(platform::pathToCreate(nazwa + ".tsf"),
                                         TekstUtworu(tytul, rok, n, dzwieki, pauzy, dotyk), powod);
}

platform::SaveKeepingOld ZapiszUtworZKopia(const std::string &nazwa, const std::string &tytul,
                                           const std::string &rok, int n,
                                           const std::string *dzwieki, const std::int64_t *pauzy,
                                           const Dotyk *dotyk) {
    return platform::writeFileKeepingOld(platform::pathToCreate(nazwa + ".tsf"),
                                         TekstUtworu(tytul, rok, n, dzwieki, pauzy, dotyk));
}

namespace {
const char kTsf[] = ".tsf";
// sizeof counts the terminating zero: 5 - 1 = 4.
constexpr std::size_t kDlugoscTsf = sizeof kTsf - 1;

bool maTsf(const std::string &nazwa) {
    // Case-sensitive, so "moja.TSF" lacks it and gets ".tsf" added.
    return nazwa.size() >= kDlugoscTsf &&
           nazwa.compare(nazwa.size() - kDlugoscTsf, kDlugoscTsf, kTsf) == 0;
}

bool istnieje(const std::string &plik) {
    struct stat st;
    // lstat counts a symbolic link as existing even when its target is missing.
    return ::lstat(platform::pathToOpen(plik).c_str(), &st) == 0;
}
} // namespace

std::string NazwaUtworu(const std::string &wpisana) {
    // Strips one suffix only: "a.tsf.tsf" gives "a.tsf".
    return maTsf(wpisana) ? wpisana.substr(0, wpisana.size() - kDlugoscTsf) : wpisana;
}

// "moja" gives "moja.tsf". "moja.tsf" gives itself when it exists, or "moja.tsf.tsf" when only
// that one does. When neither exists, it gives "moja.tsf", so the open error names the file as
// typed.
std::string PlikUtworu(const std::string &wpisana) {
    if (!maTsf(wpisana))
        return wpisana + kTsf;
    if (!istnieje(wpisana) && istnieje(wpisana + kTsf))
        return wpisana + kTsf;
    return wpisana;
}

std::string ZapiszUtworJakoNowy(const std::string &nazwa, const std::string &tytul,
                                const std::string &rok, int n, const std::string *dzwieki,
                                const std::int64_t *pauzy, int *powod, const Dotyk *dotyk) {
    // Starting at EEXIST lets the loop run; it tries nazwa, nazwa-2, up to nazwa-999. Any error
    // other than EEXIST stops it, so after 999 taken names powod gets EEXIST.
    int blad = EEXIST;
    // A name is taken by creating it, so that no other file can be under it
    // when the song replaces the empty file.
    for (int i = 1; blad == EEXIST && i < 1000; ++i) {
        std::string proba = i == 1 ? nazwa : nazwa + "-" + std::to_string(i);
        std::string plik = platform::pathToCreate(proba + kTsf);
        blad = platform::createNewFile(plik);
        // EEXIST moves on to the next name; any other error ends the loop through its condition.
        if (blad != 0)
            continue;
        // ZapiszUtwor builds the same path from proba, so it replaces the placeholder just
        // created. When it fails, blad holds its errno and the placeholder is removed.
        if (ZapiszUtwor(proba, tytul, rok, n, dzwieki, pauzy, &blad, dotyk))
            return proba + kTsf;
        ::unlink(plik.c_str());
    }
    if (powod)
        *powod = blad;
    return {};
}

namespace {

// A note's length (? or ms) and velocity (- or 1-127).
bool dotykNuty(PolaPliku &pola, int i, DotykNuty &d) {
    // "?" and "-" leave the defaults that resize gave d, kNieznanaDlugosc and kBezPredkosci.
    // Lengths must be at least 0 and velocities from 1 to 127.
    const std::string nr = " nuty nr " + std::to_string(i);
    std::string pole;
    if (!pola.slowo("czas trzymania" + nr, pole))
        return false;
    if (pole != "?" &&
        (platform::parseInt32(pole, d.trzymana) != platform::NumberRead::Ok || d.trzymana < 0))
        return pola.zle("czas trzymania" + nr + " (\"" + Cytat(pole) +
                        "\") musi być liczbą nieujemną albo znakiem ?");
    if (!pola.slowo("prędkość" + nr, pole))
        return false;
    if (pole != "-" && (platform::parseInt32(pole, d.predkosc) != platform::NumberRead::Ok ||
                        d.predkosc < 1 || d.predkosc > 127))
        return pola.zle("prędkość" + nr + " (\"" + Cytat(pole) +
                        "\") musi być liczbą od 1 do 127 albo znakiem -");
    return true;
}

// The touch after n notes, once its mark has been read.
bool czytajDotyk(PolaPliku &pola, int n, Dotyk &d) {
    int wersja = 0, ile = 0;
    if (!pola.liczba("wersja zapisu dotyku", wersja))
        return false;
    // Only the exact version kWersjaDotyku is read.
    if (wersja != kWersjaDotyku)
        return pola.zle("zapis dotyku w wersji " + std::to_string(wersja) +
                        ", której ten program nie zna (zna wersję " +
                        std::to_string(kWersjaDotyku) + ")");
    if (!pola.liczba("ilość nut zapisu dotyku", ile, true))
        return false;
    // The touch must describe exactly the song's notes.
    if (ile != n)
        return pola.zle("zapis dotyku opisuje " + std::to_string(ile) + " nut, a utwór ma " +
                        std::to_string(n));
    d.nuty.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        if (!dotykNuty(pola, i + 1, d.nuty[static_cast<std::size_t>(i)]))
            return false;
    if (!pola.liczba("ilość zmian pedału", ile, true))
        return false;
    for (int i = 1; i <= ile; ++i) {
        ZmianaPedalu z;
        int stan = 0;
        const std::string nr = " zmiany pedału nr " + std::to_string(i);
        if (!pola.liczba("czas" + nr, z.ms, true))
            return false;
        // Equal times are allowed; only a step back is refused.
        if (!d.pedal.empty() && z.ms < d.pedal.back().ms)
            return pola.zle("czas" + nr + " (" + std::to_string(z.ms) +
                            ") jest wcześniejszy niż czas zmiany przed nią");
        if (!pola.liczba("stan" + nr, stan, 0, 1))
            return false;
        // Anything read as 1 means pressed; everything else means released.
        z.wcisniety = stan == 1;
        d.pedal.push_back(z);
    }
    return true;
}

} // namespace

Wczytanie CzytajUtwor(std::string_view bajty, Utwor &utwor, std::string &blad) {
    platform::DataText dane = platform::decodeDataFile(bajty);
    PolaPliku pola(dane.text);
    // Filled privately and moved out only at the end, so on Bledny the caller's utwor is
    // untouched.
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
        // A pause is an ordinary number here, kKoniecUtworu included; it takes effect only in
        // PrzebiegUtworu.
        if (!pola.slowo("nazwa dźwięku" + nr, dzwiek) || !pola.liczba("pauza" + nr, pauza, true))
            return zly();
        u.dzwieki.push_back(std::move(dzwiek));
        u.pauzy.push_back(pauza);
    }
    // Whatever else follows the notes is passed over, as it always was,
    // unless it is the touch's mark.
    std::string znacznik;
    // When the next token is missing or is not the mark, the touch stays empty. A bad touch is
    // reset, clearing any half-read pedal changes, while the song still loads as Ok.
    if (pola.nastepne(znacznik) && znacznik == kZnacznikDotyku && !czytajDotyk(pola, n, u.dotyk)) {
        u.dotyk = Dotyk();
        u.pominietyDotyk = pola.blad();
    }
    // Done last, after all fields have been read.
    PodkreslenieNaSpacje(u.tytul);
    utwor = std::move(u);
    return Wczytanie::Ok;
}

Wczytanie WczytajUtwor(const std::string &plik, Utwor &utwor, std::string &blad, int *powod) {
    std::string bajty;
    // On BrakPliku, blad is left as it was.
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
        // Inserts only on a name's first use, with the index it will take in nazwy: ["a","b","a"]
        // gives nazwy ["a","b"] and indeksy [0,1,0].
        auto [it, nowa] = pozycje.try_emplace(nazwa, static_cast<int>(r.nazwy.size()));
        if (nowa)
            r.nazwy.push_back(nazwa);
        r.indeksy.push_back(it->second);
    }
    return r;
}

Przebieg PrzebiegUtworu(const Utwor &u) {
    Przebieg p;
    const std::size_t n = u.dzwieki.size();
    std::vector<std::int64_t> poczatki;
    std::int64_t ms = 0;
    bool koniecUtworu = false;
    // Reads u.pauzy[i] for each note, so pauzy must be at least as long as dzwieki, as CzytajUtwor
    // keeps them. With pauzy [100, 9999, 50], starts come at 0 and 100, koniec is 100, and the
    // third note never starts. With [100, 200], koniec is 300.
    for (std::size_t i = 0; i < n && !koniecUtworu; ++i) {
        poczatki.push_back(ms);
        p.chwile.push_back({Chwila::Start, ms, static_cast<int>(i)});
        koniecUtworu = u.pauzy[i] == kKoniecUtworu;
        if (!koniecUtworu)
            ms += u.pauzy[i];
    }
    p.koniec = ms;
    p.koniecUtworu = koniecUtworu;
    // Releases only for notes that started and have a known length, at start plus held ms.
    for (std::size_t i = 0; i < poczatki.size() && i < u.dotyk.nuty.size(); ++i)
        if (int t = u.dotyk.nuty[i].trzymana; t != kNieznanaDlugosc)
            p.chwile.push_back({Chwila::Puszczenie, poczatki[i] + t, static_cast<int>(i)});
    for (const ZmianaPedalu &z : u.dotyk.pedal)
        p.chwile.push_back({Chwila::Pedal, z.ms, 0, z.wcisniety});
    // What a note ending the song cuts off does not come.
    if (koniecUtworu)
        std::erase_if(p.chwile, [&](const Chwila &c) { return c.ms > p.koniec; });
    // Ties go by rodzaj order: Pedal, then Puszczenie, then Start. Stability keeps starts in note
    // order, so a release at 100 comes before a start at 100.
    std::stable_sort(p.chwile.begin(), p.chwile.end(), [](const Chwila &a, const Chwila &b) {
        return a.ms != b.ms ? a.ms < b.ms : a.rodzaj < b.rodzaj;
    });
    return p;
}
