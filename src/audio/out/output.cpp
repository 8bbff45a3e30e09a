/*
 * Joins a library's name and its quoted message, with trailing stops, spaces and newlines trimmed;
 * a null message gives empty quotes.
 */
#include "audio/out/output.h"

namespace audiere {

std::string libraryWords(const char *library, const char *message) {
    std::string m = message ? message : "";
    while (!m.empty() && (m.back() == '.' || m.back() == ' ' || m.back() == '\n'))
        m.pop_back();
    return std::string(library) + ": \"" + m + "\"";
}

} // namespace audiere
