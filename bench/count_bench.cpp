// Reading and counting the distinct sounds of a song of 100000 different
// names (and of 100000 notes over 10 names), as playback does before anything
// can be pressed. Prints the median of several runs.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "formats/songfile.h"
#include "songs/playback.h"

namespace {

using Clock = std::chrono::steady_clock;

// The lines go nowhere; the count still formats every one of them.
class Discard : public std::streambuf {
  protected:
    // Returning the character instead of EOF tells the stream every write succeeded, so cout keeps
    // formatting each line and never stops on a failure.
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char *, std::streamsize n) override { return n; }
};

// Each run reads and counts from scratch and is timed as one. Any read failure or wrong name count
// returns -1 at once, which main takes as failure.
double medianMs(int runs, const std::string &file, std::size_t expectDistinct) {
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        Clock::time_point t0 = Clock::now();
        Utwor u;
        std::string blad;
        if (WczytajUtwor(file, u, blad) != Wczytanie::Ok) {
            std::fprintf(stderr, "cannot read %s: %s\n", file.c_str(), blad.c_str());
            return -1;
        }
        Rozne rozne = PoliczRozne(u);
        // The time is taken before the count is checked, so the check is not part of the
        // measurement.
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (rozne.nazwy.size() != expectDistinct) {
            std::fprintf(stderr, "counted %zu names, expected %zu\n", rozne.nazwy.size(),
                         expectDistinct);
            return -1;
        }
    }
    std::sort(ms.begin(), ms.end());
    // The middle of the sorted times: with 7 runs, index 3, the fourth fastest.
    return ms[ms.size() / 2];
}

// Note i names instrument_(i % distinct), and every pause is 180. With distinct 10 the 100000
// notes repeat ten names; with distinct 100000 each note has its own.
std::string song(const char *name, int notes, int distinct) {
    std::vector<std::string> dzwieki;
    std::vector<std::int64_t> pauzy(notes, 180);
    for (int i = 0; i < notes; ++i)
        dzwieki.push_back("sounds/instrument_" + std::to_string(i % distinct) + ".wav");
    ZapiszUtwor(name, "Benchmark", "2026", notes, dzwieki.data(), pauzy.data());
    return std::string(name) + ".tsf";
}

} // namespace

int main() {
    Discard discard;
    // The songs are written and counted while cout goes nowhere, and cout is restored before the
    // results are printed with printf.
    std::streambuf *old = std::cout.rdbuf(&discard);
    std::string all = song("/tmp/brzdekomat-count-bench-100000", 100000, 100000);
    std::string few = song("/tmp/brzdekomat-count-bench-10", 100000, 10);
    double a = medianMs(7, all, 100000);
    double b = medianMs(7, few, 10);
    std::cout.rdbuf(old);
    std::remove(all.c_str());
    std::remove(few.c_str());
    // The temporary songs are removed before this check, so a failed run leaves no files behind.
    if (a < 0 || b < 0)
        return 1;
    std::printf("read and count, 100000 notes, 100000 names: median %.1f ms (7 runs)\n", a);
    std::printf("read and count, 100000 notes, 10 names:     median %.1f ms (7 runs)\n", b);
    return 0;
}
