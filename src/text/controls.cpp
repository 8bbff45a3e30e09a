#include "text/controls.h"

namespace platform {

bool isControl(unsigned char b) {
    return b < 32 || b == 127;
}

void appendCaret(unsigned char b, std::string &out) {
    out += '^';
    out += static_cast<char>(b ^ 0x40);
}

std::string visibleControls(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes)
        if (isControl(b) && b != '\n')
            appendCaret(b, out);
        else
            out += static_cast<char>(b);
    return out;
}

} // namespace platform
