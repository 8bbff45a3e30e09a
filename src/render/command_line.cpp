/*
 * Runs the render tool: it reads the command line into a Zlecenie, then goes on to measuring, MIDI
 * export, MIDI import, or rendering a song's sound into an audio file. Each step returns -1 to go
 * on or an exit status, so the first failure ends the run with that status; Zglos prints each
 * failure as one line on standard error and returns its status. Messages are kept in code page 852
 * and turned into the locale's charset only when printed, through Tekst. For sound output the
 * order is fixed: options, format and stream checks, song and bank, mixer, length and overwrite
 * checks, then writing.
 */
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "build_info.h"
#include "formats/bank.h"
#include "formats/confing.h"
#include "formats/datafile.h"
#include "render/render.h"
#include "sys/files.h"
#include "sys/io.h"
#include "sys/reason.h"
#include "text/charset.h"
#include "text/controls.h"

namespace render {

// The charset is built from the locale's charset name, and every message goes through it on the
// way out.
Tekst::Tekst(const std::string &kodowanie) : zestaw_(kodowanie) {}

std::string Tekst::zCp852(const std::string &cp852) const {
    return zestaw_.fromCp852(cp852);
}

// A name from the command line or a song may hold any control character:
// none reaches the terminal as it is.
std::string Tekst::linia(const Blad &blad) const {
    const auto widoczny = [&](const std::string &t) {
        return platform::visibleText(t, zestaw_.name());
    };
    std::string l = "brzdekomat-render: ";
    // A name read from song data is in code page 852 and gets converted; a name from the command
    // line is shown as given, giving lines like "brzdekomat-render: a.tsf: reason".
    if (!blad.plik.empty())
        l += widoczny(blad.plikZDanych ? zCp852(blad.plik) : blad.plik) + ": ";
    l += widoczny(zCp852(blad.powod));
    // takze is already in the file names' charset, so only the fixed Polish joiner passes through
    // zCp852.
    if (!blad.takze.empty())
        l += widoczny(zCp852("; szukano też obok utworu: ")) + widoczny(blad.takze);
    return l + "\n";
}

std::string Tekst::nazwa(const std::string &cp852) const {
    return platform::visibleText(zCp852(cp852), zestaw_.name());
}

// Prints the whole line with a single fputs and returns the failure's status, so callers can write
// return zglos(...).
int Zglos::operator()(const Blad &b) const {
    std::fputs(tekst.linia(b).c_str(), stderr);
    return b.status;
}

namespace {

// The usage lines begin the help text and are printed through zCp852 like every other message.
const char kUzycie[] = "Użycie: brzdekomat-render [OPCJE] UTWÓR.tsf WYJŚCIE\n"
                       "        brzdekomat-render [OPCJE] PLIK.mid UTWÓR.tsf\n"
                       "        brzdekomat-render --measure [OPCJE] [Keys.tdf]\n";

// Built on each call because the format lists depend on what the linked libsndfile can write.
std::string pomoc() {
    return std::string(kUzycie) +
           "Zapisuje utwór Brzdekomatu (plik .tsf) jako plik dźwiękowy, tak jak brzmi\n"
           "przy odtwarzaniu, albo jako plik MIDI; z pliku MIDI robi utwór. Format wynika\n"
           "z rozszerzenia pliku WYJŚCIE: " +
           ListaFormatow() +
           ".\nWYJŚCIE \"-\" to standardowe wyjście; ono, potok i urządzenie przyjmują\n"
           "tylko strumień: " +
           ListaStrumieni() +
           ".\n"
           "\n"
           "  --rate HZ          częstotliwość próbkowania w Hz (domyślnie 48000)\n"
           "  --volume 0..10     głośność w dziesiątych (domyślnie ta z Confing.tdf\n"
           "                     w katalogu roboczym, bez niego 8)\n"
           "  --max-length CZAS  najdłuższy utwór do zapisania: G:MM:SS, M:SS lub\n"
           "                     sekundy (domyślnie 24:00:00)\n"
           "  --format FORMAT    format zamiast rozszerzenia WYJŚCIA, np. flac albo mid\n"
           "  --skip             przy MIDI pomija, czego nie da się umieścić (dźwięki\n"
           "                     bez nuty w Bank.tdf, nuty bez dźwięku), zamiast nic\n"
           "                     nie zapisać\n"
           "  --year ROK         rok utworu zrobionego z MIDI (domyślnie bieżący)\n"
           "  --measure          mierzy nuty dźwięków z mapy klawiszy (domyślnie\n"
           "                     Keys.tdf) i dopisuje je do Bank.tdf obok niej; nut\n"
           "                     już tam opisanych nie zmienia\n"
           "  --instrument NAZWA instrument zmierzonych dźwięków (domyślnie Instrument)\n"
           "  --program 0..127   jego program General MIDI, gdy go w banku nie ma\n"
           "                     (domyślnie 0, fortepian)\n"
           "  -h, --help         ten opis\n"
           "      --version      wersja programu\n"
           "\n"
           "Dźwięki utworu są szukane w katalogu roboczym, jak przy odtwarzaniu, a których\n"
           "tam nie ma, w katalogu pliku utworu; Bank.tdf tak samo. Utwór z pliku MIDI\n"
           "gra dźwięki z Bank.tdf katalogu roboczego.\n"
           "Status wyjścia: 0 gotowe, 1 błąd, 2 złe użycie, 3 zapisano bez tego, czego nie\n"
           "dało się umieścić (--skip).\n";
}

// Accepts only a whole decimal number: null, an empty string, trailing text as in "12x", or a
// value outside long's range returns false and leaves wartosc untouched.
bool liczbaCala(const char *tekst, long &wartosc) {
    if (!tekst || !*tekst)
        return false;
    char *koniec = nullptr;
    errno = 0;
    long v = std::strtol(tekst, &koniec, 10);
    // strtol skips leading whitespace by itself, so the first character is tested separately and "
    // 48000" is refused.
    if (errno != 0 || *koniec != '\0' || std::isspace(static_cast<unsigned char>(*tekst)))
        return false;
    wartosc = v;
    return true;
}

// An option of the MIDI files and the measure: -1 to go on, else the exit status.
int opcjaMidi(int o, Zlecenie &z, const Zglos &zglos) {
    long v = 0;
    switch (o) {
    case 's':
        z.pomin = true;
        return -1;
    case 'y':
        // strtol yields a long, which may be wider than int, so the year is bounded to 32 bits
        // before the cast.
        if (!liczbaCala(optarg, v) || v < INT32_MIN || v > INT32_MAX)
            return zglos.uzycie("--year: \"" + std::string(optarg) +
                                "\" nie jest liczbą całkowitą");
        z.rok = static_cast<int>(v);
        return -1;
    case 'M':
        z.pomiar = true;
        return -1;
    case 'i': {
        // A field of Bank.tdf: one word, in code page 852.
        z.instrument = platform::toCp852(optarg, platform::localeCharset());
        z.instrumentPodany = true;
        // A single word here is 1 to 200 bytes with no space, control byte or DEL; bytes above 127
        // pass, so Polish letters in code page 852 are kept.
        bool slowo = !z.instrument.empty() && z.instrument.size() <= 200;
        for (unsigned char c : z.instrument)
            slowo = slowo && c > ' ' && c != 0x7F;
        if (!slowo)
            return zglos.uzycie("--instrument: nazwa instrumentu musi być jednym słowem, bez "
                                "spacji (zamiast nich podkreślenia)");
        return -1;
    }
    case 'p':
        if (!liczbaCala(optarg, v) || v < 0 || v > 127)
            return zglos.uzycie("--program: \"" + std::string(optarg) +
                                "\" nie jest numerem programu General MIDI od 0 do 127");
        z.program = static_cast<int>(v);
        return -1;
    // -2 marks a letter this function does not handle, so opcja can tell an unknown option from
    // one that was handled.
    default:
        return -2;
    }
}

// One option: -1 to go on, else the exit status.
int opcja(int o, char **argv, Zlecenie &z, const Zglos &zglos) {
    long v = 0;
    switch (o) {
    case 'r':
        if (!liczbaCala(optarg, v) || v < kMinCzestotliwosc || v > kMaxCzestotliwosc)
            return zglos.uzycie("--rate: \"" + std::string(optarg) +
                                "\" nie jest częstotliwością od 8000 do 192000 Hz");
        z.czestotliwosc = static_cast<int>(v);
        return -1;
    case 'v':
        if (!liczbaCala(optarg, v) || v < 0 || v > 10)
            return zglos.uzycie("--volume: \"" + std::string(optarg) +
                                "\" nie jest głośnością od 0 do 10");
        z.glosnosc = v;
        return -1;
    case 'm':
        // CzytajCzas writes the limit straight into z.limit, in seconds, which zadanie multiplies
        // by the rate.
        if (!CzytajCzas(optarg, z.limit))
            return zglos.uzycie("--max-length: \"" + std::string(optarg) +
                                "\" nie jest czasem G:MM:SS, M:SS ani liczbą sekund "
                                "od 1 s do 100000 godzin");
        return -1;
    case 'f':
        // An unknown name is reported right away, together with the formats this build can write.
        if (!(z.format = FormatNazwany(optarg)))
            return zglos.uzycie("--format: \"" + std::string(optarg) +
                                "\" nie jest formatem; obsługiwane: " + ListaFormatow());
        return -1;
    // Help and version go to standard output and return 0, which ends the run before any file is
    // opened.
    case 'h':
        std::fputs(zglos.tekst.zCp852(pomoc()).c_str(), stdout);
        return 0;
    case 'V':
        std::fputs("brzdekomat-render (Brzdekomat) " BRZDEKOMAT_VERSION "\n", stdout);
        return 0;
    // getopt_long returns ':' for a missing value because the option string begins with ':';
    // argv[optind - 1] is the option as it was typed.
    case ':':
        return zglos.uzycie("opcja " + std::string(argv[optind - 1]) + " wymaga wartości");
    default:
        if (int status = opcjaMidi(o, z, zglos); status != -2)
            return status;
        return zglos.uzycie("nieznana opcja " + std::string(argv[optind - 1]));
    }
}

// The command line: -1 to go on, else the exit status.
int czytajOpcje(int argc, char **argv, Zlecenie &z, const Zglos &zglos) {
    const option opcje[] = {{"rate", required_argument, nullptr, 'r'},
                            {"volume", required_argument, nullptr, 'v'},
                            {"max-length", required_argument, nullptr, 'm'},
                            {"format", required_argument, nullptr, 'f'},
                            {"skip", no_argument, nullptr, 's'},
                            {"year", required_argument, nullptr, 'y'},
                            {"measure", no_argument, nullptr, 'M'},
                            {"instrument", required_argument, nullptr, 'i'},
                            {"program", required_argument, nullptr, 'p'},
                            {"help", no_argument, nullptr, 'h'},
                            {"version", no_argument, nullptr, 'V'},
                            {nullptr, 0, nullptr, 0}};
    // With opterr at 0, getopt prints none of its own messages; resetting optind makes parsing
    // start at argv[1].
    opterr = 0;
    optind = 1;
    // The loop stops at the first option that gives a status of 0 or more, whether from help,
    // version or an error.
    for (int o; (o = getopt_long(argc, argv, ":h", opcje, nullptr)) != -1;)
        if (int status = opcja(o, argv, z, zglos); status >= 0)
            return status;
    // --measure takes at most one path, the key map; when none is given, z.klawisze keeps its
    // initial value.
    if (z.pomiar) {
        if (argc - optind > 1)
            return zglos.uzycie("--measure mierzy jedną mapę klawiszy: podaj najwyżej jeden plik");
        if (argc - optind == 1)
            z.klawisze = argv[optind];
        return -1;
    }
    // Every other mode needs exactly two operands, the input and then the output.
    if (argc - optind != 2)
        return zglos.uzycie("podaj plik utworu i plik wyjściowy");
    z.utwor = argv[optind];
    z.wyjscie = argv[optind + 1];
    return -1;
}

// Renaming over the song or one of its sounds would destroy what was rendered from.
bool nadpisalbyZrodlo(const Zlecenie &z, const Plan &plan) {
    // The song path is compared as given, while each sound from the plan first goes through
    // pathToOpen, the form in which it is opened.
    bool wlasny = TenSamPlik(z.wyjscie, z.utwor);
    for (const std::string &plik : plan.pliki)
        wlasny = wlasny || TenSamPlik(z.wyjscie, platform::pathToOpen(plik));
    return wlasny;
}

// The song read and planned: -1 to go on, else the exit status.
int wczytaj(const Zlecenie &z, Plan &plan, const Zglos &zglos) {
    Utwor u;
    std::string blad;
    int powod = 0;
    // powod receives the system error for a file that cannot be opened, and blad receives the
    // parse message for a bad file.
    switch (WczytajUtwor(z.utwor, u, blad, &powod)) {
    case Wczytanie::BrakPliku:
        return zglos({z.utwor, false, "nie można otworzyć utworu: " + OpisBledu(powod), 1});
    case Wczytanie::Bledny:
        return zglos({z.utwor, false, "nie można odtworzyć pliku: " + blad, 1});
    case Wczytanie::Ok:
        break;
    }
    // Sounds are looked up after planning, and the song's path is passed along, since the help
    // names its directory as the second place to search.
    plan = Zaplanuj(u, z.czestotliwosc);
    ZnajdzDzwieki(plan, z.utwor);
    // What cannot be honoured is said, and the song rendered without it.
    if (!u.pominietyDotyk.empty())
        zglos({z.utwor, false,
               "pominięto zapis dotyku (" + u.pominietyDotyk +
                   "); nuty zabrzmią do końca, z pełną siłą"});
    Bank bank;
    // A bank that cannot be read or parsed is only reported: the render continues with an empty
    // Bank, so the sounds play without dampers.
    if (const std::string plik = PlikBanku(z.utwor); !plik.empty()) {
        std::string bajty, blad;
        if (int e = platform::readFile(platform::pathToOpen(plik), bajty))
            zglos(
                {plik, false,
                 "nie można odczytać banku: " + OpisBledu(e) + "; dźwięki zabrzmią bez tłumików"});
        else if (!CzytajBank(bajty, bank, blad))
            zglos({plik, false, blad + "; bank nie zostanie użyty, dźwięki zabrzmią bez tłumików"});
    }
    ZnajdzTlumiki(plan, bank);
    return -1;
}

// Mixes the whole song into the file, with the progress bar on a terminal.
int renderuj(Mikser &mikser, PlikWyjsciowy &plik, const Zglos &zglos) {
    // The bar is drawn only when standard error is a terminal, and each update is flushed at once.
    Postep postep(::isatty(STDERR_FILENO), platform::monotonicMs, [](const std::string &s) {
        std::fputs(s.c_str(), stderr);
        std::fflush(stderr);
    });
    // Holds 4096 frames of two channels, 8192 floats; dalej returns how many frames it filled, and
    // 0 at the end.
    std::vector<float> bufor(std::size_t{2} * 4096);
    Blad b;
    for (int n; (n = mikser.dalej(bufor.data(), 4096)) != 0;) {
        // The bar is finished before the write error is printed.
        if (!plik.zapisz(bufor.data(), n, b)) {
            postep.zakoncz();
            return zglos(b);
        }
        postep.pokaz(mikser.pozycja(), mikser.dlugosc());
    }
    postep.zakoncz();
    // zakoncz completes the file, and a failure there is reported the same way as a write failure.
    return plik.zakoncz(b) ? 0 : zglos(b);
}

// The format of the output: -1 to go on, else the exit status.
int wybierzFormat(const Zlecenie &z, bool strumien, const Format *&format, const Zglos &zglos) {
    // --format takes precedence over the extension, so "-" or a name such as out.bin can still be
    // written.
    format = z.format ? z.format : FormatDla(z.wyjscie);
    if (!format && z.wyjscie == "-")
        return zglos({z.wyjscie, false,
                      "standardowe wyjście nie ma rozszerzenia; podaj format opcją --format (" +
                          ListaStrumieni() + ")",
                      2});
    if (!format)
        return zglos({z.wyjscie, false,
                      "nieznany format pliku wyjściowego; obsługiwane: " + ListaFormatow() +
                          " (albo opcja --format)",
                      2});
    // Refused before the song is read: nothing waits on a FIFO for nothing.
    if (strumien && !format->strumien)
        return zglos({z.wyjscie, false,
                      std::string("format ") + format->rozszerzenie +
                          " wymaga przewijania pliku; potok, urządzenie i standardowe wyjście "
                          "przyjmują tylko " +
                          ListaStrumieni(),
                      2});
    // A rate the format refuses ends the run with status 2, as wrong usage, before the song is
    // read.
    if (std::string zly = SprawdzFormat(*format, z.czestotliwosc); !zly.empty())
        return zglos({z.wyjscie, false, zly, 2});
    return -1;
}

int zadanie(int argc, char **argv, const Tekst &tekst) {
    const Zglos zglos{tekst};
    Zlecenie z;
    if (int status = czytajOpcje(argc, argv, z, zglos); status >= 0)
        return status;
    if (z.pomiar)
        return Zmierz(z, zglos);
    // The stream test comes before the song is read, so a format that needs seeking is refused
    // early.
    const bool strumien = JestStrumieniem(z.wyjscie);
    const Format *format = nullptr;
    if (int status = wybierzFormat(z, strumien, format, zglos); status >= 0)
        return status;
    if (format->rodzaj == Rodzaj::Midi)
        return DoPlikuMidi(z, strumien, zglos);
    if (format->rodzaj == Rodzaj::Utwor)
        return ZPlikuMidi(z, strumien, zglos);
    // A negative glosnosc means no --volume was given, so the volume comes from Confing.tdf.
    const int glosnosc = z.glosnosc < 0 ? GlosnoscZConfing() : static_cast<int>(z.glosnosc);
    Plan plan;
    if (int status = wczytaj(z, plan, zglos); status >= 0)
        return status;
    Mikser mikser;
    Blad b;
    // On failure the mixer fills b, and that failure is printed as it is.
    if (!mikser.otworz(plan, z.czestotliwosc, glosnosc, b))
        return zglos(b);
    // Refused at once: a pause may be 24 days long, and its render would take
    // an hour and gigabytes before it failed or filled the disk.
    if (mikser.dlugosc() > z.limit * z.czestotliwosc) {
        // Rounded up: 48001 frames at 48000 Hz are shown as 2 seconds.
        std::int64_t sekundy = (mikser.dlugosc() + z.czestotliwosc - 1) / z.czestotliwosc;
        return zglos({z.utwor, false,
                      "utwór trwa " + PokazCzas(sekundy) + ", dłużej niż dozwolone " +
                          PokazCzas(z.limit) + "; granicę zmienia opcja --max-length",
                      1});
    }
    // Skipped for streams; the check only guards a regular output file that would replace a
    // source.
    if (!strumien && nadpisalbyZrodlo(z, plan))
        return zglos({z.wyjscie, false,
                      "to plik utworu lub jednego z jego dźwięków; nie zostanie nadpisany", 1});
    // 32-bit sizes: 4 bytes a frame, and room for the header.
    if (format->limit4GB && mikser.dlugosc() > (INT64_C(0xFFFFFFFF) - 4096) / 4)
        return zglos({z.wyjscie, false,
                      std::string("utwór jest za długi dla formatu ") + format->rozszerzenie +
                          " (najwyżej 4 GiB); wybierz .flac lub .ogg",
                      1});
    // The cleanup is installed only after every check that can refuse the job, just before the
    // output is opened.
    ZainstalujSprzatanie();
    PlikWyjsciowy plik;
    if (!plik.otworz(z.wyjscie, strumien, *format, z.czestotliwosc, b))
        return zglos(b);
    return renderuj(mikser, plik, zglos);
}

} // namespace

int Glowna(int argc, char **argv) {
    // The loopback device needs no output driver: none is probed, and no
    // sound server is woken for a render.
    setenv("ALSOFT_DRIVERS", "null", 1);
    // The locale is set before Tekst is built, so messages follow the user's charset.
    platform::initLocale();
    Tekst tekst(platform::localeCharset());
    return zadanie(argc, argv, tekst);
}

} // namespace render
