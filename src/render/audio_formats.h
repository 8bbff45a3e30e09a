// The output formats and rates the render tool writes.
#pragma once

#include <string>

namespace render {

constexpr int kDomyslnaCzestotliwosc = 48000;
constexpr int kMinCzestotliwosc = 8000;
constexpr int kMaxCzestotliwosc = 192000;

// An output format, chosen by the extension of the output file.
struct Format {
    const char *rozszerzenie; // ".wav"
    int sf;                   // libsndfile's major and minor format
    bool limit4GB;            // 32-bit sizes in the header
    bool strumien;            // written in order, never seeking back
};
// Null when the extension names no format written here (any letter case).
const Format *FormatDla(const std::string &sciezka);
// The format --format names: "flac" or ".flac", any letter case; or null.
const Format *FormatNazwany(const std::string &nazwa);
// ".wav, .flac, .ogg, .aiff, .opus": what this libsndfile can write.
std::string ListaFormatow();
// ".flac, .ogg, .opus": what it can write as a stream.
std::string ListaStrumieni();
// Empty when the format can be written at that rate; otherwise why not (code page 852).
std::string SprawdzFormat(const Format &format, int czestotliwosc);

} // namespace render
