#include <algorithm>
#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "render/progress.h"

namespace render {
namespace {

// What the signal handler may touch: a flag.
volatile sig_atomic_t gPasek = 0;

const char kCzyszczenie[] =
    "\r                                                                               \r";

void poSygnale(int sig) {
    int e = errno;
    if (gPasek) {
        ssize_t w = ::write(STDERR_FILENO, kCzyszczenie, sizeof kCzyszczenie - 1);
        (void)w;
    }
    errno = e;
    // Delivered again once the handler returns, now with its default action.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

void ZainstalujSprzatanie() {
    struct sigaction sa {};
    sa.sa_handler = poSygnale;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

Postep::Postep(bool terminal, Zegar zegar, Pisz pisz)
    : terminal_(terminal), zegar_(std::move(zegar)), pisz_(std::move(pisz)), start_(zegar_()) {}

std::string Postep::pasek(std::int64_t zrobione, std::int64_t wszystkie) {
    constexpr int kSzerokosc = 50;
    int procent = wszystkie > 0 ? static_cast<int>(zrobione * 100 / wszystkie) : 100;
    procent = std::clamp(procent, 0, 100);
    int pelne = procent * kSzerokosc / 100;
    std::string p = "Renderowanie [";
    p += std::string(pelne, '#') + std::string(kSzerokosc - pelne, '.');
    std::string liczba = std::to_string(procent);
    p += "] " + std::string(3 - liczba.size(), ' ') + liczba + "%";
    return p;
}

void Postep::pokaz(std::int64_t zrobione, std::int64_t wszystkie) {
    if (!terminal_)
        return;
    std::int64_t teraz = zegar_() - start_;
    if (teraz < 1000 || (ostatnio_ >= 0 && teraz - ostatnio_ < 100))
        return;
    ostatnio_ = teraz;
    widoczny_ = true;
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
