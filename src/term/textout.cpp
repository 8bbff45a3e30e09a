#include "term/textout.h"

namespace platform {

bool isControl(unsigned char b) {
    return b < 32 || b == 127;
}

namespace {

// Caret notation, as terminals echo control keys: ESC is ^[, DEL is ^?.
void appendCaret(unsigned char b, std::string &out) {
    out += '^';
    out += static_cast<char>(b ^ 0x40);
}

} // namespace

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

void Renderer::put(std::string_view shown, std::string &out) {
    // A caret pair is never split by the wrap.
    if (width_ > 0 && column_ + static_cast<int>(shown.size()) > width_) {
        out += '\n'; // the terminal adds its carriage return, as for any line end
        column_ = 0;
    }
    for (unsigned char b : shown)
        if (charset_)
            out += charset_->show(b);
        else
            out += static_cast<char>(b);
    column_ += static_cast<int>(shown.size());
}

void Renderer::text(std::string_view bytes, std::string &out) {
    for (unsigned char b : bytes) {
        if (b == '\n') {
            out += '\n';
            column_ = 0;
        } else if (b == '\t') { // the echo of a typed tab
            out += '\t';
            column_ = column_ / 8 * 8 + 8;
        } else if (!isControl(b)) {
            char c = static_cast<char>(b);
            put(std::string_view(&c, 1), out);
        } else if (width_ == 0) {
            out += static_cast<char>(b); // not a terminal: the bytes as they are
        } else {
            std::string caret;
            appendCaret(b, caret);
            put(caret, out);
        }
    }
}

} // namespace platform
