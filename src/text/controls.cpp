/*
 * Shows control characters in text as harmless marks, so that they cannot act on a terminal.
 * Single bytes go into caret notation through isControl and appendCaret. visibleText decodes UTF-8
 * strictly, turns C1 and direction controls into <U+XXXX> marks and bytes 0x80 to 0x9F that start
 * no valid sequence into <0xXX>. For another charset it converts to UTF-8 with iconv and back, and
 * treats the text as UTF-8 when either conversion fails.
 */
#include "text/controls.h"

#include <cerrno>
#include <cstdio>
#include <iconv.h>

namespace platform {

bool isControl(unsigned char b) {
    return b < 32 || b == 127;
}

void appendCaret(unsigned char b, std::string &out) {
    out += '^';
    // XOR 0x40 flips one bit: 0x1B gives '[', 0x7F gives '?', 0x01 gives 'A'.
    out += static_cast<char>(b ^ 0x40);
}

std::string visibleControls(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Line ends pass through, so text of several lines keeps its lines; every other control byte
    // becomes two bytes.
    for (unsigned char b : bytes)
        if (isControl(b) && b != '\n')
            appendCaret(b, out);
        else
            out += static_cast<char>(b);
    return out;
}

bool isHiddenControl(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

namespace {

bool utf8Name(const std::string &n) {
    return n == "UTF-8" || n == "utf-8" || n == "UTF8" || n == "utf8";
}

// The length of the well-formed UTF-8 sequence at s[i] (no overlong form, no
// surrogate, nothing past U+10FFFF) with its character, or 0.
std::size_t sequence(std::string_view s, std::size_t i, char32_t &c) {
    // b(k) has no bounds check, so the length test below must pass before any continuation byte is
    // read.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    std::size_t n = 0;
    // lo and hi bound only the second byte: after E0 it must be A0 or above (no overlong form),
    // after ED 9F or below (no surrogate), after F0 90 or above, after F4 8F or below (nothing
    // past U+10FFFF).
    unsigned char lo = 0x80, hi = 0xBF;
    if (b(0) >= 0xC2 && b(0) <= 0xDF)
        n = 2, c = b(0) & 0x1F;
    else if (b(0) >= 0xE0 && b(0) <= 0xEF)
        n = 3, c = b(0) & 0x0F, lo = b(0) == 0xE0 ? 0xA0 : 0x80, hi = b(0) == 0xED ? 0x9F : 0xBF;
    else if (b(0) >= 0xF0 && b(0) <= 0xF4)
        n = 4, c = b(0) & 0x07, lo = b(0) == 0xF0 ? 0x90 : 0x80, hi = b(0) == 0xF4 ? 0x8F : 0xBF;
    // C0 and C1 leads, stray continuation bytes and F5 to FF leave n at 0, and so does a sequence
    // cut short by the end of the text.
    if (n == 0 || i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (b(k) < (k == 1 ? lo : 0x80) || b(k) > (k == 1 ? hi : 0xBF))
            return 0;
        // Example: E2 80 AE gives c = 2, then 0x80, then 0x202E.
        c = (c << 6) | (b(k) & 0x3F);
    }
    return n;
}

void appendMark(const char *format, unsigned value, std::string &out) {
    char mark[16];
    // Sixteen bytes hold the longest mark, <U+10FFFF>, with its terminator.
    std::snprintf(mark, sizeof mark, format, value);
    out += mark;
}

std::string visibleUtf8(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t c = 0;
        // Zero means that no well-formed sequence starts at this byte.
        std::size_t n = b < 0x80 ? 1 : sequence(s, i, c);
        if (b < 0x80 && isControl(b))
            appendCaret(b, out);
        else if (n > 1 && isHiddenControl(c))
            appendMark("<U+%04X>", static_cast<unsigned>(c), out);
        else if (n == 0 && b <= 0x9F) // a C1 control to a terminal of 8-bit characters
            appendMark("<0x%02X>", b, out);
        else
            out.append(s.substr(i, n == 0 ? 1 : n));
        // A bad byte moves on by one, so decoding resumes at the next byte; a bad byte of A0 or
        // above goes out unchanged.
        i += n == 0 ? 1 : n;
    }
    return out;
}

// The whole text through iconv, or false when any of it does not convert.
bool convert(std::string_view in, const std::string &to, const std::string &from,
             std::string &out) {
    // A new descriptor on each call; once opened, it is closed on every path.
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char *src = const_cast<char *>(in.data());
    std::size_t left = in.size();
    bool ok = true;
    out.clear();
    while (ok && left > 0) {
        char buf[256];
        char *dst = buf;
        std::size_t room = sizeof buf;
        std::size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        // Any error other than a full buffer stops the loop, and an incomplete sequence at the end
        // (EINVAL) counts as a failure too.
        ok = r != static_cast<std::size_t>(-1) || errno == E2BIG;
    }
    iconv_close(cd);
    return ok;
}

} // namespace

std::string visibleText(std::string_view text, const std::string &charset) {
    if (utf8Name(charset) || charset.empty())
        return visibleUtf8(text);
    // Through UTF-8 and back: the marks are ASCII, the rest came from the set.
    std::string utf8, back;
    // Both conversions must succeed in full. Text that is not valid in the charset, or a mark the
    // charset cannot hold, sends the raw text through the UTF-8 path instead.
    if (convert(text, "UTF-8", charset, utf8) && convert(visibleUtf8(utf8), charset, "UTF-8", back))
        return back;
    return visibleUtf8(text);
}

} // namespace platform
