// How the sound-playing modes open, trigger and release their sounds.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/audio.h"
#include "audio/sound_use.h"
#include "formats/bank.h"

// Opens the default output device; without one, says so and why, waits for
// a key, and the mode goes on silently.
audiere::AudioDevicePtr OtworzUrzadzenie();

// The volume of Glosnosc / 10, repeat off.
void UstawGlosnosc(audiere::OutputStream *dzwiek);

// Says that a sound cannot be played, and on a second line why (the reason
// of the last open), when known.
void ZglosBrakDzwieku(const std::string &plik);
// The sounds of piano mode and the melody creator: one per key-map entry and
// one per occupied arrow slot, all opened before the first key.
class ZestawDzwiekow {
  public:
    // Prints a loading line per key-map entry and opens every sound; names
    // each sound that cannot be opened, and when any could not, names those
    // files again after the loading lines, each once with why, and waits for
    // a key.
    ZestawDzwiekow();
    // Key-map sounds last to first, then the arrow slots 4 to 1, device last.
    ~ZestawDzwiekow();
    ZestawDzwiekow(const ZestawDzwiekow &) = delete;
    ZestawDzwiekow &operator=(const ZestawDzwiekow &) = delete;

    audiere::OutputStream *klawisz(int i) const { return klawisze_[i].get(); }
    audiere::OutputStream *skrot(int slot) const { return skroty_[slot].get(); }
    // The damping time of a sound, from the bank; 0: it rings to its end.
    int tlumikKlawisza(int i) const { return tlumikiKlawiszy_[i]; }
    int tlumikSkrotu(int slot) const { return tlumikiSkrotow_[slot]; }
    // How long after a quick fade begins its sound is silent on the device.
    int ciszaPoWyciszeniu() const { return audiere::quietAfterQuickFadeMs(urzadzenie_.get()); }
    // Every sound that plays fades out quickly (w, or the end of the mode);
    // false when none played.
    bool wycisz(bool skroty) const;
    // The volume of Glosnosc / 10 on the keys' sounds and those a MIDI
    // keyboard plays from the bank alone; the arrows' slots keep theirs.
    void ustawGlosnosc() const;

    // What a MIDI note plays on a level: the sound the bank gives that note
    // of the level's instrument (the one most of its sounds belong to), with
    // what the bank says of it; null when the instrument lacks the note.
    audiere::OutputStream *nuta(int poziom, int nuta, const DzwiekBanku *&opis) const;

  private:
    audiere::AudioDevicePtr urzadzenie_;
    std::vector<audiere::OutputStreamPtr> klawisze_;
    audiere::OutputStreamPtr skroty_[4];
    std::vector<int> tlumikiKlawiszy_;
    int tlumikiSkrotow_[4] = {};
    // The instruments' sounds for MIDI notes: those of the key map, and the
    // bank's sounds it lacks, opened for the instruments of its levels.
    std::vector<audiere::OutputStreamPtr> bankowe_;
    std::unordered_map<int, audiere::OutputStream *> nuty_; // instrument * 128 + note
    std::vector<int> instrumentyPoziomow_;                  // -1: none
};

// The damping time the bank gives a sound file; 0 without one.
int TlumikDzwieku(const std::string &plik);

// The arrow slot of the code that follows the prefix 224, or -1.
int SlotStrzalki(int kod);
