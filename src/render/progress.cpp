/*
 * Draws a one-line percentage bar on standard error during long renders and keeps the signal
 * handler informed, through gPasek, whether a bar is on screen. pokaz draws nothing for the first
 * second and then at most once every 100 ms; zakoncz blanks the line. The clock and the writer are
 * passed in, so any millisecond source can drive the timing.
 */
#include <algorithm>
#include <csignal>
#include <unistd.h>

#include "render/progress.h"
#include "sys/io.h"
#include "sys/signals.h"

namespace render {
namespace {

// What the signal handler may touch: a flag.
volatile sig_atomic_t gPasek = 0;

// Carriage return, spaces, carriage return: overwrites the bar and leaves the cursor at the line's
// start.
const char kCzyszczenie[] =
    "\r                                                                               \r";

// A signal that ends the render leaves no half bar on the user's line.
void poSygnale(int) {
    if (gPasek)
        platform::writeAll(STDERR_FILENO, kCzyszczenie, sizeof kCzyszczenie - 1);
}

} // namespace

// Registered at the ProgressLine stage of the platform's signal cleanup.
void ZainstalujSprzatanie() {
    platform::setCleanup(platform::CleanupStage::ProgressLine, poSygnale);
}

Postep::Postep(bool terminal, Zegar zegar, Pisz pisz)
    : terminal_(terminal), zegar_(std::move(zegar)), pisz_(std::move(pisz)), start_(zegar_()) {}

std::string Postep::pasek(std::int64_t zrobione, std::int64_t wszystkie) {
    constexpr int kSzerokosc = 50;
    // Example: 333 of 1000 gives 33%, so 33*50/100 = 16 '#' and 34 '.'. A total of 0 counts as
    // done, 100%.
    int procent = wszystkie > 0 ? static_cast<int>(zrobione * 100 / wszystkie) : 100;
    procent = std::clamp(procent, 0, 100);
    int pelne = procent * kSzerokosc / 100;
    std::string p = "Renderowanie [";
    p += std::string(pelne, '#') + std::string(kSzerokosc - pelne, '.');
    std::string liczba = std::to_string(procent);
    // Pads the number to three characters, so 33 shows as " 33%" and the bar keeps its width.
    p += "] " + std::string(3 - liczba.size(), ' ') + liczba + "%";
    return p;
}

void Postep::pokaz(std::int64_t zrobione, std::int64_t wszystkie) {
    if (!terminal_)
        return;
    std::int64_t teraz = zegar_() - start_;
    // Silent until a second has passed, then throttled to one redraw per 100 ms.
    if (teraz < 1000 || (ostatnio_ >= 0 && teraz - ostatnio_ < 100))
        return;
    ostatnio_ = teraz;
    widoczny_ = true;
    // Set before the write, so a signal arriving during it still clears the line.
    gPasek = 1;
    pisz_("\r" + pasek(zrobione, wszystkie));
}

void Postep::zakoncz() {
    if (!widoczny_)
        return;
    pisz_(kCzyszczenie);
    widoczny_ = false;
    gPasek = 0;
}

} // namespace render
