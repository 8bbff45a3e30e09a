/*
 * Turns data-file bytes into code page 852 text and back, and splits that text into
 * white-space-separated fields that each carry a line and column. decodeDataFile converts only
 * text that holds non-ASCII bytes and passes isValidUtf8. encodeDataFile applies the same test, so
 * text that would not be taken as UTF-8 is written unchanged. A Tokenizer moves one position
 * forward byte by byte through advance, and both next and nextByte skip white space first, so a
 * token's position is that of its first byte.
 */
#include "text/tokenizer.h"

#include <charconv>

#include "text/cp852.h"

namespace platform {
namespace {

bool hasNonAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80)
            return true;
    return false;
}

} // namespace

// The one UTF-8 reader decides: every byte taken, nothing left unfinished.
bool isValidUtf8(std::string_view bytes) {
    Utf8Reader r;
    for (unsigned char c : bytes)
        if (r.add(c) == Utf8Reader::Step::Invalid)
            return false;
    return !r.pending();
}

DataText decodeDataFile(std::string_view bytes) {
    DataText d;
    if (!hasNonAscii(bytes) || !isValidUtf8(bytes)) {
        d.text = std::string(bytes);
        return d;
    }
    d.wasUtf8 = true;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    d.text.reserve(bytes.size());
    Position at;
    // add returns Done only on a character's last byte. The bytes before it are skipped, so a
    // multi-byte character converts once.
    Utf8Reader r; // valid throughout: every character is Done
    for (unsigned char byte : bytes) {
        if (r.add(byte) != Utf8Reader::Step::Done)
            continue;
        char32_t cp = r.codePoint();
        int c = cp852FromCodePoint(cp);
        // Only the first unmapped character is recorded. Lines start at 1, so a recorded line is
        // never 0.
        if (c < 0 && d.unmappedLine == 0) {
            d.unmappedLine = at.line;
            d.unmappedColumn = at.column;
        }
        d.text += c < 0 ? '?' : static_cast<char>(c);
        if (cp == '\n') {
            ++at.line;
            at.column = 1;
        } else {
            ++at.column;
        }
    }
    return d;
}

std::string encodeDataFile(std::string_view cp852) {
    if (!hasNonAscii(cp852) || !isValidUtf8(cp852))
        return std::string(cp852);
    std::string out;
    for (unsigned char c : cp852)
        appendUtf8(out, c);
    return out;
}

bool isFieldSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void Tokenizer::advance() {
    // Callers check pos_ < text_.size() before calling; advance itself does not.
    if (text_[pos_] == '\n') {
        ++at_.line;
        at_.column = 1;
    } else {
        ++at_.column;
    }
    ++pos_;
}

void Tokenizer::skipSpace() {
    while (pos_ < text_.size() && isFieldSpace(static_cast<unsigned char>(text_[pos_])))
        advance();
}

Token Tokenizer::next() {
    skipSpace();
    Token t{{}, at_};
    std::size_t start = pos_;
    while (pos_ < text_.size() && !isFieldSpace(static_cast<unsigned char>(text_[pos_])))
        advance();
    t.text = text_.substr(start, pos_ - start);
    return t;
}

Token Tokenizer::nextByte() {
    skipSpace();
    Token t{{}, at_};
    if (pos_ < text_.size()) {
        t.text = text_.substr(pos_, 1);
        advance();
    }
    return t;
}

NumberRead parseInt32(std::string_view token, int &value) {
    std::string_view digits = token;
    // Stream reads took a plus sign; from_chars does not.
    if (!digits.empty() && digits[0] == '+')
        digits.remove_prefix(1);
    // One plus is dropped. A second sign after it, as in "++5" or "+-5", is refused, since
    // from_chars would read "-5" on its own.
    if (digits.empty() || digits[0] == '+' || (digits[0] == '-' && token[0] == '+'))
        return NumberRead::NotANumber;
    int v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // Trailing bytes make it NotANumber, except after an overflow, where end stops after the
    // digits read: "99999999999" is OutOfRange, while "99999999999x" falls to the loop below and
    // becomes NotANumber.
    if (end != digits.data() + digits.size() && ec != std::errc::result_out_of_range)
        return NumberRead::NotANumber;
    if (ec == std::errc::result_out_of_range) {
        // Only when the whole token is digits is it a number that is too large.
        for (char c : digits.substr(digits[0] == '-' ? 1 : 0))
            if (c < '0' || c > '9')
                return NumberRead::NotANumber;
        return NumberRead::OutOfRange;
    }
    if (ec != std::errc())
        return NumberRead::NotANumber;
    value = v;
    return NumberRead::Ok;
}

} // namespace platform
