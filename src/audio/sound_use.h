// One sound as the modes and the render tool use it: opened from its file,
// set to a volume, started from its beginning, and why it did not open.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "audio/audio.h"

// Opens one whole sound from a file; null when the file cannot be played or
// there is no device (the file is checked all the same).
audiere::OutputStreamPtr OtworzDzwiek(audiere::AudioDevice *urzadzenie, const std::string &plik);

// The sounds of many names on one device, each file opened once: the names
// of one file share its source, so it is read and decoded once, and each name
// still gets a sound of its own. At most one file is open at a time: the
// first time a file is asked for, the sounds of all its names are opened.
class DzwiekiZPlikow {
  public:
    explicit DzwiekiZPlikow(audiere::AudioDevice *urzadzenie) : urzadzenie_(urzadzenie) {}
    // Names the file of the next sound, numbered from 0; all come before
    // the first otworz.
    void dodaj(const std::string &plik);
    // The sound of name i, taken once, with lastOpenFailure() and its detail
    // as its own open left them, as after OtworzDzwiek.
    audiere::OutputStreamPtr otworz(int i);

  private:
    struct Blad {
        audiere::OpenFailure powod = audiere::OpenFailure::None;
        audiere::OpenFailureDetail szczegol;
    };
    struct Plik {
        const std::string *nazwa = nullptr;
        std::vector<int> nazwy; // the numbers that name it, until it is opened
        bool otwarty = false;
        Blad blad; // what keeps the file from playing, for each name left
    };
    void otworzPlik(Plik &p);

    audiere::AudioDevice *urzadzenie_;
    std::unordered_map<std::string, int> numery_; // file name -> its place in pliki_
    std::vector<Plik> pliki_;
    std::vector<int> plikNazwy_; // name -> its file
    std::vector<audiere::OutputStreamPtr> dzwieki_;
    // Why a name's own sound did not open (no voice, no device); a detail
    // only where there is one.
    std::vector<audiere::OpenFailure> powody_;
    std::unordered_map<int, audiere::OpenFailureDetail> szczegoly_;
};

// True for a null sound whose file cannot be played (not one that only
// lacked a device): asked right after OtworzDzwiek.
bool NieDoZagrania(const audiere::OutputStreamPtr &dzwiek);

// The volume of glosnosc / 10, repeat off: each sound plays once and ends.
void UstawGlosnosc(audiere::OutputStream *dzwiek, int glosnosc);

// Starts a sound from its beginning: a playing one is reset, a stopped one
// played; a missing one is skipped.
void Wyzwol(audiere::OutputStream *dzwiek);

// How long a playing sound waits before it restarts under a key, so that the
// ear hears the restart.
constexpr int kCzekanieNaRestart = 50;

// The restarts of playing sounds, each kCzekanieNaRestart after its key, held
// aside so that the wait holds up no other key: the modes run them while
// they wait for keys.
class Restarty {
  public:
    // Starts a sound from its beginning: a stopped one at once, a playing one
    // when the wait after its key (pressed at czas) is over.
    void wyzwol(audiere::OutputStream *dzwiek, std::int64_t czas);
    // Forgets the restart that waits for a sound that was stopped.
    void anuluj(const audiere::OutputStream *dzwiek);
    // Runs the restarts due by teraz; returns when the next one is due, or -1.
    std::int64_t wykonaj(std::int64_t teraz);

  private:
    std::vector<std::pair<std::int64_t, audiere::OutputStream *>> czekajace_;
};

// What lies behind the last failed open, in Polish (a library's own words
// stay as they are); empty when nothing more is known.
std::string SzczegolBledu();
