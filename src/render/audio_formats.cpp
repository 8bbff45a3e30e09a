/*
 * Maps output file names and --format names to a fixed table of formats, leaving out any sound
 * format that the linked libsndfile reports it cannot write. Lookups return pointers into that
 * static table, so they stay valid for the whole run, and null means no writable format matches.
 * The help and error lists are built from the same table, and SprawdzFormat checks a chosen sound
 * format against a sample rate before anything is written.
 */
#include <sndfile.h>

#include "render/audio_formats.h"

namespace render {

namespace {

// libsndfile refuses WAV and AIFF on a pipe (their sizes are filled in at the
// end), and writes FLAC (its length left unknown), Ogg Vorbis and Opus.
const Format kFormaty[] = {
    {".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true, false},
    {".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false, true},
    {".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false, true},
    {".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true, false},
    {".opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, false, true},
    // Made whole before they are written, so a stream takes them too.
    {".mid", 0, false, true, Rodzaj::Midi},
    {".midi", 0, false, true, Rodzaj::Midi},
    {".tsf", 0, false, true, Rodzaj::Utwor},
};

// Whether this libsndfile writes the format at all.
bool dostepny(const Format &f) {
    // MIDI and song outputs do not go through libsndfile, so they always count as available.
    if (f.rodzaj != Rodzaj::Dzwiek)
        return true;
    // The check uses stereo at the default rate; a format refused here is absent from every lookup
    // and list.
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = kDomyslnaCzestotliwosc;
    info.format = f.sf;
    return sf_format_check(&info) != 0;
}

std::string male(std::string r) {
    for (char &c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string lista(bool tylkoStrumienie) {
    std::string l;
    // ".midi" is skipped so that this format is listed only once, under ".mid".
    for (const Format &f : kFormaty)
        if (dostepny(f) && (f.strumien || !tylkoStrumienie) &&
            std::string(f.rozszerzenie) != ".midi")
            l += (l.empty() ? "" : ", ") + std::string(f.rozszerzenie);
    return l;
}

std::string rozszerzenie(const std::string &sciezka) {
    std::size_t kropka = sciezka.rfind('.');
    std::size_t ukosnik = sciezka.rfind('/');
    // A dot before the last slash belongs to a directory, so "a.b/song" has an empty extension.
    if (kropka == std::string::npos || (ukosnik != std::string::npos && kropka < ukosnik))
        return "";
    return male(sciezka.substr(kropka));
}

} // namespace

const Format *FormatDla(const std::string &sciezka) {
    std::string r = rozszerzenie(sciezka);
    for (const Format &f : kFormaty)
        if (r == f.rozszerzenie && dostepny(f))
            return &f;
    return nullptr;
}

const Format *FormatNazwany(const std::string &nazwa) {
    // "FLAC" becomes ".flac", and an empty name becomes ".", which matches no entry.
    std::string r = male(nazwa.empty() || nazwa[0] != '.' ? "." + nazwa : nazwa);
    for (const Format &f : kFormaty)
        if (r == f.rozszerzenie && dostepny(f))
            return &f;
    return nullptr;
}

std::string ListaFormatow() {
    return lista(false);
}

std::string ListaStrumieni() {
    return lista(true);
}

std::string SprawdzFormat(const Format &format, int czestotliwosc) {
    if (format.rodzaj != Rodzaj::Dzwiek)
        return "";
    // Opus is checked against its own fixed list of rates instead of through sf_format_check.
    if ((format.sf & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS) {
        for (int r : {8000, 12000, 16000, 24000, 48000})
            if (r == czestotliwosc)
                return "";
        return "format .opus zapisuje tylko częstotliwości 8000, 12000, 16000, 24000 i 48000 Hz";
    }
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = czestotliwosc;
    info.format = format.sf;
    if (!sf_format_check(&info))
        return std::string("format ") + format.rozszerzenie + " nie przyjmuje częstotliwości " +
               std::to_string(czestotliwosc) + " Hz";
    return "";
}

} // namespace render
