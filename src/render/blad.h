// A failure of the render tool: the file it concerns and why.
#pragma once

#include <string>

namespace render {

// A failure: the file it concerns and why, for one line on standard error.
struct Blad {
    std::string plik;         // as given or as the song names it
    bool plikZDanych = false; // a name read from a song file (UTF-8 or code page 852)
    std::string powod;        // code page 852
    int status = 1;           // 1 a failure, 2 wrong usage
    std::string takze = {};   // a path also tried in vain (file names' charset)
};

} // namespace render
