/*
 * Turns the last failed sound or device open into one Polish explanation for the user.
 * SzczegolBledu reads the recorded detail and failure kind and picks one source in order: a system
 * errno, then a device's own account, then a file fault, then the failure kind. Any library text
 * is added in parentheses. PowodNieotwarcia wraps that text as a sentence. The openal* functions
 * build the OpenAL Soft parts of a device's account.
 */
#include "audio/open_reason.h"

#include <cerrno>

#include "audio/audio.h"
#include "audio/sound_decode.h"
#include "sys/reason.h"

namespace {

using audiere::FileFault;
using audiere::OpenFailure;

// The system's reason, said of a sound file.
std::string zBledu(int errnum) {
    // ENOENT also explains that a relative path counts from the directory the program started in.
    // EACCES and EPERM share one hint, and every other errno goes to OpisBledu.
    switch (errnum) {
    case ENOENT:
        return "nie ma takiego pliku (nazwę bez ukośnika na początku liczy się od katalogu, w "
               "którym uruchomiono program)";
    case EISDIR:
        return "to jest katalog, a nie plik dźwiękowy";
    case EACCES:
    case EPERM:
        return "brak prawa do odczytu pliku (nada je polecenie chmod a+r)";
    default:
        return OpisBledu(errnum);
    }
}

std::string zWady(FileFault wada) {
    switch (wada) {
    case FileFault::Empty:
        return "plik jest pusty";
    case FileFault::UnknownFormat:
        return "nieznany format pliku: to nie jest WAV, AIFF, FLAC, Ogg, Opus, MP3 ani inny "
               "dźwięk, który czyta biblioteka libsndfile";
    case FileFault::CutShort:
        return "plik jest ucięty lub uszkodzony: jego format jest znany, ale dane są niepełne";
    case FileFault::Encoding:
        return "format pliku jest znany, ale kodowanie dźwięku w nim nie (pomoże zapisanie go "
               "np. jako WAV PCM)";
    case FileFault::NoFrames:
        return "w pliku nie ma ani jednej całej próbki dźwięku";
    // Library, None and any unlisted value fall through to the generic sentence after the switch.
    case FileFault::Library:
    case FileFault::None:
        break;
    }
    return "nie udało się odczytać dźwięku";
}

std::string zRodzaju(OpenFailure rodzaj) {
    switch (rodzaj) {
    case OpenFailure::None:
    case OpenFailure::NoDevice: // the warning says it; only an account adds to it
        return "";
    case OpenFailure::NoFile:
        return "nie ma takiego pliku";
    case OpenFailure::Unreadable:
        return "nie można odczytać pliku";
    // Breaks to reach the sentence after the switch, which any value outside the enum also
    // reaches.
    case OpenFailure::NotSound:
        break;
    case OpenFailure::TooLong:
        // The frame count is printed from kMaxFrames, so the limit in the text follows the
        // constant.
        return "dźwięk jest za długi (jeden dźwięk mieści najwyżej " +
               std::to_string(audiere::kMaxFrames) + " ramek, ok. 3 godzin przy 48 kHz)";
    case OpenFailure::TooManySounds:
        return "za dużo dźwięków naraz, urządzenie nie ma dla niego miejsca";
    case OpenFailure::OutOfMemory:
        return "za mało pamięci, by wczytać dźwięk";
    }
    return "to nie jest plik dźwiękowy, który ten program umie odczytać";
}

} // namespace

std::string SzczegolBledu() {
    const audiere::OpenFailureDetail &d = audiere::lastOpenFailureDetail();
    // An errno outranks everything, and the detail text is dropped with it. For example, errnum
    // ENOENT with fault CutShort gives only the no-such-file sentence.
    if (d.errnum != 0)
        return zBledu(d.errnum);
    const OpenFailure rodzaj = audiere::lastOpenFailure();
    // A device's account is already whole: each output tried, and why not.
    if (rodzaj == OpenFailure::NoDevice && !d.text.empty())
        return d.text;
    // A recorded fault outranks the kind. For example, fault Empty with text "x" gives "plik jest
    // pusty (x)".
    std::string opis = d.fault != FileFault::None ? zWady(d.fault) : zRodzaju(rodzaj);
    // Text is never added to an empty description, so kind None with text still returns "".
    if (!d.text.empty() && !opis.empty())
        opis += " (" + d.text + ")";
    return opis;
}

std::string PowodNieotwarcia() {
    const std::string s = SzczegolBledu();
    // An empty result stays empty so callers can leave the line out.
    return s.empty() ? s : "Powód: " + s + ".";
}

namespace audiere {

std::string openalNoDevice(const char *alsoftDrivers) {
    // Null and empty ALSOFT_DRIVERS both get the generic account with no driver list.
    if (alsoftDrivers && *alsoftDrivers)
        return std::string(
                   "OpenAL Soft: nie otworzył urządzenia żaden sterownik z ALSOFT_DRIVERS=") +
               alsoftDrivers;
    return "OpenAL Soft: nie otworzył urządzenia żaden jego sterownik (nie ma dostępnej karty "
           "dźwiękowej ani serwera PulseAudio)";
}

std::string openalNoContext(const std::string &words) {
    return "OpenAL Soft: urządzenie otwarte, ale nie dało kontekstu (" + words + ")";
}

std::string openalNoLoopback(int rate) {
    return "OpenAL Soft: brak urządzenia zwrotnego (ALC_SOFT_loopback) dla " +
           std::to_string(rate) + " Hz";
}

} // namespace audiere
