// One sound as the modes and the render tool use it: opened from its file,
// set to a volume, started from its beginning, and why it did not open.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "audio/audio.h"
#include "audio/open_reason.h"

// Opens one whole sound from a file; null when the file cannot be played or
// there is no device (the file is checked all the same).
audiere::OutputStreamPtr OtworzDzwiek(audiere::AudioDevice *urzadzenie, const std::string &plik);

// The sounds of many names on one device, each file opened once: the names
// of one file share its source, so it is read and decoded once, and each name
// still gets a sound of its own, opened in its turn. A source is held from
// its first name to its last; beyond kTrzymane held at once, a file's later
// sounds are opened with its first, so that no more files are kept open.
class DzwiekiZPlikow {
  public:
    static constexpr int kTrzymane = 64;

    explicit DzwiekiZPlikow(audiere::AudioDevice *urzadzenie) : urzadzenie_(urzadzenie) {}
    // Names the file of the next sound, numbered from 0; all come before
    // the first otworz.
    void dodaj(const std::string &plik);
    // The sound of name i, each taken once and in order, with
    // lastOpenFailure() and its detail as after OtworzDzwiek.
    audiere::OutputStreamPtr otworz(int i);

  private:
    struct Blad {
        audiere::OpenFailure powod = audiere::OpenFailure::None;
        audiere::OpenFailureDetail szczegol;
    };
    struct Plik {
        const std::string *nazwa = nullptr;
        int ostatnia = -1; // its last name
        bool otwarty = false;
        audiere::SampleSourcePtr zrodlo; // held while names of it are to come
        Blad blad;                       // what keeps it from playing, for the names left
    };
    struct Gotowy {
        audiere::OutputStreamPtr dzwiek;
        Blad blad;
    };
    void otworzZgory(Plik &p, audiere::SampleSource *zrodlo, int od);
    void zwolnij(Plik &p);

    audiere::AudioDevice *urzadzenie_;
    std::unordered_map<std::string, int> numery_; // file name -> its place in pliki_
    std::vector<Plik> pliki_;
    std::vector<int> plikNazwy_; // name -> its file
    std::vector<int> nastepna_;  // name -> the next name of its file, or -1
    int trzymane_ = 0;
    std::unordered_map<int, Gotowy> gotowe_; // opened ahead of their turn
};

// True for a null sound whose file cannot be played (not one that only
// lacked a device): asked right after OtworzDzwiek.
bool NieDoZagrania(const audiere::OutputStreamPtr &dzwiek);

// The volume of glosnosc / 10, repeat off: each sound plays once and ends.
void UstawGlosnosc(audiere::OutputStream *dzwiek, int glosnosc);

// Starts a sound from its beginning: a playing one is reset, a stopped one
// played; a missing one is skipped. A note's gain other than 1 (a velocity)
// starts it at that gain.
void Wyzwol(audiere::OutputStream *dzwiek, float wzmocnienie = 1);

// Every sound that plays fades out quickly (kQuickFadeMs); false when none played.
bool Wycisz(std::span<const audiere::OutputStreamPtr> dzwieki);

// How long a playing sound waits before it restarts under a key, so that the
// ear hears the restart. Its note fades out over the last kQuickFadeMs of
// the wait, so that the restart cuts no wave.
constexpr int kCzekanieNaRestart = 50;

// The restarts of playing sounds, each kCzekanieNaRestart after its key, held
// aside so that the wait holds up no other key: the modes run them while
// they wait for keys.
class Restarty {
  public:
    // prowadzenie: how long before its start a restart's fade begins, as
    // long as the device takes to silence a sound (quietAfterQuickFadeMs).
    explicit Restarty(int prowadzenie = audiere::kQuickFadeMs) : prowadzenie_(prowadzenie) {}
    // Starts a sound from its beginning at a note's gain (1: as play does): a
    // stopped one at once, a playing one when the wait after its key
    // (pressed at czas) is over.
    void wyzwol(audiere::OutputStream *dzwiek, std::int64_t czas, float wzmocnienie = 1);
    // Brings the sound's damper down over ms: on the note its restart starts
    // when one waits, else now.
    void tlum(audiere::OutputStream *dzwiek, int ms);
    // Forgets the restart that waits for a sound that was stopped.
    void anuluj(const audiere::OutputStream *dzwiek);
    void anulujWszystkie() { czekajace_.clear(); }
    // Runs the restarts due by teraz; returns when the next one is due, or -1.
    std::int64_t wykonaj(std::int64_t teraz);

  private:
    struct Czeka {
        std::int64_t kiedy; // when its fade begins, or (koniecFali) its start
        audiere::OutputStream *dzwiek;
        float wzmocnienie;
        int tlum = 0;            // a damper to follow the restart, ms
        bool koniecFali = false; // the sound ended by itself: it starts at the wait's end
    };
    void uruchom(const Czeka &c);
    int prowadzenie_;
    std::vector<Czeka> czekajace_;
};
