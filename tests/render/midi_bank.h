// A bank of two pitched instruments and a drum kit, with sounds of known
// lengths, for the render tool's MIDI tests.
#pragma once

#include <map>
#include <string>

#include "formats/songfile.h"
#include "render_tool.h"

namespace render_tool {

// --- A bank and its sounds --------------------------------------------------------

// Two pitched instruments and a kit; sounds of known lengths.
inline const char kBank[] = "instrument Fortepian 0 200\n"
                            "instrument Organy 19 bez\n"
                            "instrument Bebny perkusja bez\n"
                            "dzwiek c4.wav 60 Fortepian -\n"
                            "dzwiek d4.wav 62 Fortepian -\n"
                            "dzwiek e4.wav 64 Fortepian -\n"
                            "dzwiek org.wav 60 Organy -\n"
                            "dzwiek kick.wav 36 Bebny -\n";
inline constexpr int kRate = 48000;
inline const std::map<std::string, int> kLengthMs = {
    {"c4.wav", 100}, {"d4.wav", 250}, {"e4.wav", 120}, {"org.wav", 400}, {"kick.wav", 90}};

inline void bankDir(const TempDir &d) {
    d.write("Bank.tdf", kBank);
    for (const auto &[name, ms] : kLengthMs)
        writeSound(d, name, {1, ramp(kRate * ms / 1000, 1, 100, 1)}, kRate);
}

inline Utwor readSong(const fs::path &path) {
    Utwor u;
    std::string error;
    EXPECT_EQ(WczytajUtwor(path.string(), u, error), Wczytanie::Ok) << error;
    return u;
}

} // namespace render_tool
