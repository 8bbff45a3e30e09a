// The output file, complete or not at all.
#pragma once

#include <string>

#include "render/audio_formats.h"
#include "render/blad.h"
#include "render/relay.h"
#include "sys/files.h"

namespace render {

// The output file: written under a temporary name beside it and renamed
// over it when complete, so no error or signal leaves half a file. A stream
// (see JestStrumieniem) is written as it is made, through a Przekaznik.
class PlikWyjsciowy {
  public:
    PlikWyjsciowy() = default;
    PlikWyjsciowy(const PlikWyjsciowy &) = delete;
    PlikWyjsciowy &operator=(const PlikWyjsciowy &) = delete;
    ~PlikWyjsciowy(); // removes an unfinished temporary file

    bool otworz(const std::string &sciezka, bool strumien, const Format &format, int czestotliwosc,
                Blad &blad);
    bool zapisz(const float *ramki, int n, Blad &blad);
    bool zakoncz(Blad &blad);

  private:
    int otworzStrumien(const std::string &sciezka, Blad &blad); // libsndfile's fd, or -1
    bool nieZapisany(const std::string &powod, Blad &blad);
    void porzuc();
    std::string sciezka_;
    platform::TempFile plik_; // removed by a signal too
    bool strumien_ = false;
    int cel_ = -1; // a stream's output
    Przekaznik przekaznik_;
    void *sf_ = nullptr; // SNDFILE
    bool pcm16_ = false;
};

// Whether two paths name one file (both must exist).
bool TenSamPlik(const std::string &a, const std::string &b);

// Bytes made whole before they are written (a MIDI file, a song): a regular
// file replaced atomically, a stream (see JestStrumieniem) written in one go.
bool ZapiszBajty(const std::string &sciezka, bool strumien, const std::string &bajty, Blad &blad);

} // namespace render
