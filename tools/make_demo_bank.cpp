// Writes the demo sound bank into the directory given: a grand piano from A0
// to C8, an electric piano (B2 to E4) and a drum kit, rendered from a General
// MIDI SoundFont by libfluidsynth and stored as 44.1 kHz 16-bit mono FLAC;
// and the bank file that says what each sound is: its note, its instrument,
// its damper.
//
//   make_demo_bank SOUNDFONT OUTPUT_DIRECTORY BANK_FILE
//
// Every run on the same SoundFont and libraries writes the same bytes: the
// synthesiser renders on this thread alone, with no reverb, chorus or dither,
// and the samples are rounded to 16 bits here, not by the FLAC writer.
#include <fluidsynth.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/pitch/pitch.h"
#include "formats/bank.h"
#include "loudness.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
using Samples = std::vector<float>;

// General MIDI programs of the SoundFont.
constexpr int kGrandPiano = 0, kTineElectricPiano = 4, kDrumBank = 128, kStandardKit = 0;
constexpr int kDrumChannel = 9;
// The upper end of the mezzo-forte sample layer: a full tone that is the same
// recording for every key (the forte layer above it is brighter and harsher).
constexpr int kVelocity = 100;
// Where the note is taken to have faded out, below its own peak.
constexpr double kSilenceDb = -60;
// The fade that ends every file, after the damper's release has done most.
constexpr double kFadeSeconds = 0.05;
// Loudness of every note (see loudness.h), and the ceiling no piano note's
// peak may pass, so that chords of several keys leave headroom in the mix.
constexpr double kTargetLufs = -20;
constexpr float kPeakCeiling = 0.7f;

double dbToGain(double db) {
    return std::pow(10.0, db / 20);
}

class Synth {
  public:
    explicit Synth(const char *soundFont) {
        // Only warnings and errors: the library's notes would flood the build.
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        settings_ = new_fluid_settings();
        fluid_settings_setnum(settings_, "synth.sample-rate", kRate);
        // Dry notes: the program plays them in the user's own room.
        fluid_settings_setint(settings_, "synth.reverb.active", 0);
        fluid_settings_setint(settings_, "synth.chorus.active", 0);
        // One rendering thread, so that voices mix in the same order each run.
        fluid_settings_setint(settings_, "synth.cpu-cores", 1);
        // Samples decoded as the presets need them, not all 200 instruments.
        fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
        synth_ = new_fluid_synth(settings_);
        if (synth_)
            font_ = fluid_synth_sfload(synth_, soundFont, 0);
        if (ok())
            fluid_synth_set_interp_method(synth_, -1, FLUID_INTERP_HIGHEST);
    }
    ~Synth() {
        if (synth_)
            delete_fluid_synth(synth_);
        delete_fluid_settings(settings_);
    }
    Synth(const Synth &) = delete;
    Synth &operator=(const Synth &) = delete;

    bool ok() const { return synth_ && font_ != FLUID_FAILED; }

    // One key struck and held for holdSeconds, then left to the release until
    // maxSeconds; mixed to mono. The key sounds retuneCents away from where
    // the SoundFont puts it.
    Samples strike(int channel, int bank, int program, int key, double holdSeconds,
                   double maxSeconds, double retuneCents = 0) {
        fluid_synth_system_reset(synth_);
        if (fluid_synth_program_select(synth_, channel, font_, bank, program) != FLUID_OK)
            return {};
        if (retuneCents != 0) {
            double keys[128];
            for (int k = 0; k < 128; ++k)
                keys[k] = 100.0 * k;
            keys[key] += retuneCents;
            fluid_synth_activate_key_tuning(synth_, 0, 0, "retuned", keys, 0);
            fluid_synth_activate_tuning(synth_, channel, 0, 0, 0);
        }
        Samples out;
        fluid_synth_noteon(synth_, channel, key, kVelocity);
        render(out, holdSeconds);
        fluid_synth_noteoff(synth_, channel, key);
        render(out, maxSeconds - holdSeconds);
        return out;
    }

  private:
    void render(Samples &out, double seconds) {
        const int frames = static_cast<int>(seconds * kRate);
        std::vector<float> left(frames), right(frames);
        fluid_synth_write_float(synth_, frames, left.data(), 0, 1, right.data(), 0, 1);
        // The piano's left and right samples are phase-aligned by the
        // SoundFont's author, so their sum is the whole sound.
        for (int i = 0; i < frames; ++i)
            out.push_back(0.5f * (left[i] + right[i]));
    }

    fluid_settings_t *settings_ = nullptr;
    fluid_synth_t *synth_ = nullptr;
    int font_ = FLUID_FAILED;
};

float peakOf(const Samples &s) {
    float peak = 0;
    for (float v : s)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// The note starts at its first sample: the sampler's lead-in is cut off up to
// the sample before the sound rises above the silence floor.
void trimStart(Samples &s) {
    const float floor = peakOf(s) * static_cast<float>(dbToGain(kSilenceDb));
    auto first = std::find_if(s.begin(), s.end(), [&](float v) { return std::fabs(v) > floor; });
    if (first != s.begin() && first != s.end())
        --first;
    s.erase(s.begin(), first);
}

// The note ends where its level (RMS over 10 ms) last stays above the silence
// floor, and a raised-cosine fade over the last 50 ms leaves no click however
// long the release rings.
void endInSilence(Samples &s) {
    const double floor = peakOf(s) * dbToGain(kSilenceDb);
    const std::size_t block = kRate / 100;
    std::size_t end = s.size();
    while (end >= block) {
        double sum = 0;
        for (std::size_t i = end - block; i < end; ++i)
            sum += s[i] * s[i];
        if (std::sqrt(sum / block) > floor)
            break;
        end -= block;
    }
    const std::size_t fade = static_cast<std::size_t>(kFadeSeconds * kRate);
    end = std::min(s.size(), std::max(end + fade, fade));
    s.resize(end);
    for (std::size_t i = 0; i < fade && i < end; ++i)
        s[end - fade + i] *= static_cast<float>(0.5 + 0.5 * std::cos(kPi * (i + 1) / fade));
}

void scale(Samples &s, double gain) {
    for (float &v : s)
        v = static_cast<float>(v * gain);
}

double noteHz(int key) {
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// A tuned instrument's key, held for holdSeconds and released, ending at most
// 0.6 s later. The recorded piano was tuned as concert pianos are, its bass
// flat and its treble sharp of equal temperament by up to 45 cents (its
// partials are stretched, and so is the tuning that makes them agree); here
// every key is put back on equal temperament, as a keyboard that plays with
// other instruments and its own chords across seven octaves wants. The first
// rendering is measured and the key rendered again, retuned by what it
// missed.
Samples tunedNote(Synth &synth, int program, int key, double holdSeconds) {
    const auto render = [&](double retuneCents) {
        Samples s = synth.strike(0, 0, program, key, holdSeconds, holdSeconds + 0.6, retuneCents);
        trimStart(s);
        endInSilence(s);
        return s;
    };
    Samples s = render(0);
    if (auto heard = pitch::measure(s, kRate, noteHz(key)))
        s = render(-pitch::cents(heard->pitchHz, noteHz(key)));
    return s;
}

// Bass strings ring for seconds, the top octave's for a fraction of one: the
// key is held from 3 s at A0 to 0.8 s at C8, in equal steps per octave.
Samples pianoNote(Synth &synth, int key) {
    return tunedNote(synth, kGrandPiano, key, 3.0 * std::pow(0.8 / 3.0, (key - 21) / 87.0));
}

Samples electricPianoNote(Synth &synth, int key) {
    return tunedNote(synth, kTineElectricPiano, key, 1.4);
}

Samples drum(Synth &synth, int key, double seconds) {
    Samples s = synth.strike(kDrumChannel, kDrumBank, kStandardKit, key, seconds, seconds + 0.3);
    trimStart(s);
    endInSilence(s);
    return s;
}

// FLAC: lossless, and a third of the size of WAV in the package. The samples
// are rounded here, so the file does not depend on the writer's conversion.
bool write(const std::filesystem::path &dir, const std::string &name, const Samples &samples) {
    const std::filesystem::path path = dir / (name + ".flac");
    std::vector<short> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        pcm[i] = static_cast<short>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767));
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "make_demo_bank: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    double level = 1.0; // the strongest compression
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    sf_count_t n = static_cast<sf_count_t>(pcm.size());
    bool ok = sf_writef_short(file, pcm.data(), n) == n;
    sf_close(file);
    if (!ok)
        std::fprintf(stderr, "make_demo_bank: %s: cannot write\n", path.c_str());
    return ok;
}

// c4, cs4 (C sharp 4), ... with middle C as c4.
std::string noteName(int key) {
    static const char *const names[] = {"c",  "cs", "d",  "ds", "e",  "f",
                                        "fs", "g",  "gs", "a",  "as", "b"};
    return names[key % 12] + std::to_string(key / 12 - 1);
}

struct Sound {
    std::string name;
    Samples samples;
    int instrument; // into the bank's instruments
    int key;
};

// A real piano's dampers stop at F6: the strings above them are short enough
// to fall silent by themselves, and ring on under any touch.
constexpr int kFirstUndamped = 89;
// A damper stops a thin treble string in a tenth of a second and a long bass
// string in half of one: the time falls in equal steps per octave between.
int pianoDamperMs(int key) {
    if (key >= kFirstUndamped)
        return kBezTlumika;
    const double ms = 500 * std::pow(100.0 / 500, (key - 21) / double(kFirstUndamped - 1 - 21));
    return static_cast<int>(std::lround(ms / 10) * 10);
}

// The bank file beside the key map: the names as Keys.tdf gives them.
Bank demoBank(const std::vector<Sound> &sounds) {
    Bank bank;
    // Electric piano dampers are felt pads on short tines: quick, the same
    // on every key. The kit has no dampers.
    bank.instrumenty = {{"Fortepian", kGrandPiano, pianoDamperMs(60)},
                        {"Pianino_elektryczne", kTineElectricPiano, 120},
                        {"Perkusja", kPerkusja, kBezTlumika}};
    bank.pedal = ' ';
    for (const Sound &s : sounds) {
        DzwiekBanku d;
        d.plik = "sounds/" + s.name + ".flac";
        d.nuta = s.key;
        d.instrument = s.instrument;
        d.tlumikInstrumentu = s.instrument != 0;
        d.tlumik = s.instrument == 0 ? pianoDamperMs(s.key) : bank.instrumenty[s.instrument].tlumik;
        bank.dzwieki.push_back(d);
    }
    return bank;
}

bool writeBank(const std::filesystem::path &path, const Bank &bank) {
    FILE *f = std::fopen(path.c_str(), "wb");
    const std::string text = TekstBanku(bank);
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f)
        ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "make_demo_bank: %s: cannot write\n", path.c_str());
    return ok;
}

// Every sound at the same loudness; then all of them together scaled down so
// that the loudest peak of a piano note is at the ceiling. The drums' sharp
// attacks peak far above their loudness, so each is only kept below 0.9.
void balance(std::vector<Sound> &sounds, std::size_t pianoCount) {
    for (Sound &s : sounds)
        scale(s.samples, dbToGain(kTargetLufs - loudness::momentaryLufs(s.samples, kRate)));
    float peak = 0;
    for (std::size_t i = 0; i < pianoCount; ++i)
        peak = std::max(peak, peakOf(sounds[i].samples));
    for (Sound &s : sounds) {
        scale(s.samples, kPeakCeiling / peak);
        float p = peakOf(s.samples);
        if (p > 0.9f)
            scale(s.samples, 0.9f / p);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_demo_bank SOUNDFONT OUTPUT_DIRECTORY BANK_FILE\n");
        return 2;
    }
    Synth synth(argv[1]);
    if (!synth.ok()) {
        std::fprintf(stderr, "make_demo_bank: %s: cannot load the SoundFont\n", argv[1]);
        return 1;
    }
    std::filesystem::path dir = argv[2];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);

    std::vector<Sound> sounds;
    for (int key = 21; key <= 108; ++key) // A0 to C8
        sounds.push_back({noteName(key), pianoNote(synth, key), 0, key});
    const std::size_t pianoCount = sounds.size();
    for (int key = 47; key <= 64; ++key) // B2 to E4
        sounds.push_back({"ep_" + noteName(key), electricPianoNote(synth, key), 1, key});
    // The General MIDI drum keys.
    const struct {
        const char *name;
        int key;
        double seconds;
    } drums[] = {{"kick", 36, 0.5},    {"snare", 38, 0.5},    {"hihat", 42, 0.3},
                 {"openhat", 46, 0.9}, {"clap", 39, 0.5},     {"tom_low", 45, 0.8},
                 {"tom_mid", 47, 0.8}, {"tom_high", 50, 0.8}, {"crash", 49, 2.0},
                 {"ride", 51, 1.6}};
    for (const auto &d : drums)
        sounds.push_back({d.name, drum(synth, d.key, d.seconds), 2, d.key});

    bool ok = true;
    for (const Sound &s : sounds)
        if (s.samples.empty()) {
            std::fprintf(stderr, "make_demo_bank: %s: the SoundFont has no such sound\n",
                         s.name.c_str());
            ok = false;
        }
    if (!ok)
        return 1;
    balance(sounds, pianoCount);
    for (const Sound &s : sounds)
        ok &= write(dir, s.name, s.samples);
    ok &= writeBank(argv[3], demoBank(sounds));
    return ok ? 0 : 1;
}
