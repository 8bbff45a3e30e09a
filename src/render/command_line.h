// The render tool's command line and its messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "render/audio_formats.h"
#include "render/blad.h"
#include "render/plan.h"
#include "text/charset.h"

namespace render {

// Exit statuses beside 0 (done), 1 (a failure) and 2 (wrong usage): written
// with what could not be placed left out, as --skip asks.
constexpr int kStatusPominiete = 3;

// Text for standard error and output: code page 852 in, the locale's
// character set out (Polish letters it lacks by their base letter).
class Tekst {
  public:
    explicit Tekst(const std::string &kodowanie); // e.g. platform::localeCharset()
    std::string zCp852(const std::string &cp852) const;
    // "brzdekomat-render: FILE: REASON"
    std::string linia(const Blad &blad) const;
    // A name from a data file (code page 852) as a terminal may show it.
    std::string nazwa(const std::string &cp852) const;

  private:
    platform::Charset zestaw_;
};

// What the command line asks for.
struct Zlecenie {
    int czestotliwosc = kDomyslnaCzestotliwosc;
    long glosnosc = -1; // -1: from Confing.tdf
    std::int64_t limit = kDomyslnyLimitSekund;
    const Format *format = nullptr; // null: by the extension
    // The input (a song; a MIDI file for a song made) and the output.
    std::string utwor, wyjscie;
    bool pomin = false;                    // --skip
    std::optional<int> rok;                // --year; else this year
    bool pomiar = false;                   // --measure
    std::string klawisze = "Keys.tdf";     // the key map measured
    std::string instrument = "Instrument"; // code page 852
    bool instrumentPodany = false;         // --instrument: every new sound to it
    int program = 0;
};

// Reports one failure on standard error; returns its exit status.
struct Zglos {
    const Tekst &tekst;
    int operator()(const Blad &b) const;
    int uzycie(const std::string &powod) const {
        return (*this)({"", false, powod + " (zobacz brzdekomat-render --help)", 2});
    }
};

// The whole tool: parses the command line, renders, reports. Returns the exit status.
int Glowna(int argc, char **argv);

} // namespace render
