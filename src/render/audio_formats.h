// The output formats and rates the render tool writes.
#pragma once

#include <string>

namespace render {

constexpr int kDomyslnaCzestotliwosc = 48000;
constexpr int kMinCzestotliwosc = 8000;
constexpr int kMaxCzestotliwosc = 192000;

// What an output holds: the song's sound, the song as a MIDI file, or a
// song made from a MIDI file.
enum class Rodzaj { Dzwiek, Midi, Utwor };

// An output format, chosen by the extension of the output file.
struct Format {
    const char *rozszerzenie; // ".wav"
    int sf;                   // libsndfile's major and minor format; 0 for no sound
    bool limit4GB;            // 32-bit sizes in the header
    bool strumien;            // written in order, never seeking back
    Rodzaj rodzaj = Rodzaj::Dzwiek;
};
// Null when the extension names no format written here (any letter case).
const Format *FormatDla(const std::string &sciezka);
// The format --format names: "flac" or ".flac", any letter case; or null.
const Format *FormatNazwany(const std::string &nazwa);
// ".wav, .flac, .ogg, .aiff, .opus, .mid, .tsf": what this libsndfile can
// write, and the MIDI file and the song.
std::string ListaFormatow();
// ".flac, .ogg, .opus, .mid, .tsf": what it can write as a stream.
std::string ListaStrumieni();
// Empty when the format can be written at that rate; otherwise why not (code page 852).
std::string SprawdzFormat(const Format &format, int czestotliwosc);

} // namespace render
