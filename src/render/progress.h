// The progress bar of a long render.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace render {

// The progress bar: shown on a terminal once a render has taken a second.
class Postep {
  public:
    using Zegar = std::function<std::int64_t()>; // milliseconds
    using Pisz = std::function<void(const std::string &)>;
    Postep(bool terminal, Zegar zegar, Pisz pisz);
    void pokaz(std::int64_t zrobione, std::int64_t wszystkie);
    void zakoncz(); // clears the bar, if shown
    bool widoczny() const { return widoczny_; }
    static std::string pasek(std::int64_t zrobione, std::int64_t wszystkie);

  private:
    bool terminal_;
    Zegar zegar_;
    Pisz pisz_;
    std::int64_t start_, ostatnio_ = -1;
    bool widoczny_ = false;
};

// A signal that ends the render clears the progress line (after the
// output's temporary file is removed, before the signal's default action).
void ZainstalujSprzatanie();

} // namespace render
