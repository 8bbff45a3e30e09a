// The program's text as the terminal gets it: code page 852 turned into the
// terminal's charset, lines wrapped at column 80 as the original console
// wrapped them, and control bytes (a title or a name read from a file may
// hold any) shown as text/controls.h shows them, so that only the program's
// own control sequences act on the terminal. No I/O here: the output stream feeds bytes
// and collects them.
#pragma once

#include <string>
#include <string_view>

#include "text/charset.h"

namespace platform {

class Renderer {
  public:
    // charset null: bytes unchanged. width 0: not a terminal; no wrapping,
    // and control bytes go out as they are.
    Renderer(const Charset *charset = nullptr, int width = 0) : charset_(charset), width_(width) {}
    void setCharset(const Charset *charset) { charset_ = charset; }
    void setWidth(int width) { width_ = width; }

    // The program's own text, code page 852. On a terminal, '\n' and '\t'
    // (the echo of a typed tab) are the only control bytes that go out raw.
    void text(std::string_view bytes, std::string &out);
    // A control sequence: goes out as it is, outside the column count.
    void control(std::string_view sequence, std::string &out) const { out += sequence; }
    // The cursor is at the start of a line: after a line read (the user's
    // echoed Enter) or a clear.
    void lineStart() { column_ = 0; }
    int column() const { return column_; }

  private:
    void put(std::string_view shown, std::string &out);

    const Charset *charset_;
    int width_;
    int column_ = 0;
};

} // namespace platform
