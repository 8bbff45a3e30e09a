/*
 * Turns a loaded song into a Plan of frame-numbered moments and works out where the plan's sounds
 * and bank are. Zaplanuj converts each Chwila of PrzebiegUtworu from milliseconds with Ramka and
 * attaches the distinct-sound index from RozneDzwieki. ZnajdzDzwieki and ZnajdzTlumiki then fill
 * the per-sound vectors that the mixer reads, indexed like p.dzwieki, so they run on the plan
 * Zaplanuj returned. CzytajCzas and PokazCzas parse and print time limits.
 */
#include <algorithm>
#include <filesystem>

#include "audio/touch.h"
#include "render/plan.h"
#include "text/charset.h"

namespace render {

// Example at 44100 Hz: 1234 ms gives 1*44100 + (234*44100+500)/1000 = 44100 + 10319 = 54419.
std::int64_t Ramka(std::int64_t ms, int czestotliwosc) {
    // Whole seconds apart, so that no product can overflow however long the song.
    return ms / 1000 * czestotliwosc + ((ms % 1000) * czestotliwosc + 500) / 1000;
}

// Fields are split at ':'. Because the loop runs while at <= size, a trailing ':' leaves an empty
// field and fails. Example "1:02:03": 1, then 1*60+2 = 62, then 62*60+3 = 3723 seconds.
bool CzytajCzas(const std::string &tekst, std::int64_t &sekundy) {
    std::int64_t wynik = 0;
    int pola = 0;
    for (std::size_t at = 0; at <= tekst.size(); ++pola) {
        std::size_t koniec = std::min(tekst.find(':', at), tekst.size());
        // At most 12 digits keep v below 10^12; pola == 3 refuses a fourth field.
        if (koniec == at || koniec - at > 12 || pola == 3)
            return false;
        std::int64_t v = 0;
        for (std::size_t i = at; i < koniec; ++i) {
            if (tekst[i] < '0' || tekst[i] > '9')
                return false;
            v = v * 10 + (tekst[i] - '0');
        }
        // Minutes and seconds after the first field are below 60.
        if (pola > 0 && (v >= 60 || koniec - at != 2))
            return false;
        wynik = wynik * 60 + v;
        // The limit is checked after every field, so wynik*60 never comes near overflow.
        if (wynik > kMaxLimitSekund)
            return false;
        at = koniec + 1;
    }
    // "0" and "0:00" are refused; the shortest limit is 1 s.
    if (wynik < 1)
        return false;
    sekundy = wynik;
    return true;
}

// Example: 3723 gives "1:02:03". Hours do not wrap, so 90000 gives "25:00:00".
std::string PokazCzas(std::int64_t s) {
    auto dwie = [](std::int64_t v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
    return std::to_string(s / 3600) + ":" + dwie(s / 60 % 60) + ":" + dwie(s % 60);
}

Plan Zaplanuj(const Utwor &u, int czestotliwosc) {
    Plan p;
    // The same distinct-sound table and moments as playback builds.
    Rozne r = RozneDzwieki(u.dzwieki);
    p.dzwieki = std::move(r.nazwy);
    // Every sound starts undamped; ZnajdzTlumiki fills in the bank's values afterwards.
    p.tlumiki.assign(p.dzwieki.size(), kBezTlumika);
    const Przebieg przebieg = PrzebiegUtworu(u);
    for (const Chwila &c : przebieg.chwile) {
        Moment m{Ramka(c.ms, czestotliwosc), c.rodzaj};
        if (c.rodzaj == Chwila::Pedal) {
            m.wcisniety = c.wcisniety;
        } else {
            m.nuta = c.nuta;
            // r.indeksy is indexed by the song's note number and gives the sound's index in
            // p.dzwieki.
            m.dzwiek = r.indeksy[static_cast<std::size_t>(c.nuta)];
        }
        const std::size_t i = static_cast<std::size_t>(c.nuta);
        if (c.rodzaj == Chwila::Start) {
            // A note beyond the touch data's notes plays at kBezPredkosci.
            m.wzmocnienie =
                WzmocnienieNuty(i < u.dotyk.nuty.size() ? u.dotyk.nuty[i].predkosc : kBezPredkosci);
            // Only starts go into nuty, so nuty is the subsequence of chwile that starts a sound.
            p.nuty.push_back({m.ramka, m.dzwiek});
        }
        p.chwile.push_back(m);
    }
    p.koniecPauz = Ramka(przebieg.koniec, czestotliwosc);
    return p;
}

namespace {

bool jest(const std::filesystem::path &p) {
    std::error_code e;
    return std::filesystem::exists(p, e);
}

} // namespace

// The working directory comes first. A song named without a directory has an empty parent path, so
// then only the working directory counts, and an empty string is returned when it has no bank.
std::string PlikBanku(const std::string &utwor) {
    namespace fs = std::filesystem;
    if (jest(kPlikBanku))
        return kPlikBanku;
    fs::path obok = fs::path(utwor).parent_path() / kPlikBanku;
    return !fs::path(utwor).parent_path().empty() && jest(obok) ? obok.string() : std::string();
}

// Sounds the bank does not list keep kBezTlumika.
void ZnajdzTlumiki(Plan &p, const Bank &bank) {
    for (std::size_t j = 0; j < p.dzwieki.size(); ++j)
        if (const DzwiekBanku *d = bank.dzwiek(p.dzwieki[j]))
            p.tlumiki[j] = d->tlumik;
}

void ZnajdzDzwieki(Plan &p, const std::string &utwor) {
    namespace fs = std::filesystem;
    fs::path katalog = fs::path(utwor).parent_path();
    std::error_code e;
    // A song in the working directory has nowhere else to look.
    bool gdzieIndziej = !katalog.empty() && !fs::equivalent(katalog, ".", e);
    p.pliki.assign(p.dzwieki.begin(), p.dzwieki.end());
    p.obokUtworu.assign(p.dzwieki.size(), "");
    for (std::size_t j = 0; j < p.dzwieki.size(); ++j) {
        const std::string &nazwa = p.dzwieki[j];
        // Names that open from the working directory, empty names and absolute names keep pliki[j]
        // as the name itself.
        if (!gdzieIndziej || nazwa.empty() || nazwa[0] == '/' || jest(platform::pathToOpen(nazwa)))
            continue;
        // The name as the file system writes it, else its raw bytes, as pathToOpen takes them.
        fs::path obok = katalog / platform::pathToCreate(nazwa);
        // The raw name is used only when the converted one is not there.
        if (!jest(obok) && jest(katalog / nazwa))
            obok = katalog / nazwa;
        // Otherwise the path tried is kept in obokUtworu so that the error message can name it.
        if (jest(obok))
            p.pliki[j] = obok.string();
        else
            p.obokUtworu[j] = obok.string();
    }
}

} // namespace render
