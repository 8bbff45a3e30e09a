// The render tool's command line and its messages.
#pragma once

#include <string>

#include "render/blad.h"
#include "text/charset.h"

namespace render {

// Text for standard error and output: code page 852 in, the locale's
// character set out (Polish letters it lacks by their base letter).
class Tekst {
  public:
    explicit Tekst(const std::string &kodowanie); // e.g. platform::localeCharset()
    std::string zCp852(const std::string &cp852) const;
    // "brzdekomat-render: FILE: REASON"
    std::string linia(const Blad &blad) const;

  private:
    platform::Charset zestaw_;
};

// The whole tool: parses the command line, renders, reports. Returns the exit status.
int Glowna(int argc, char **argv);

} // namespace render
