#include "term/textout.h"

#include "text/controls.h"

namespace platform {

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
