// Control characters in text that reaches a terminal: never acting on it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A C0 control byte or DEL: never shown as it is, never in a file name.
bool isControl(unsigned char b);

// Every control byte but the line end in caret notation (ESC as ^[, DEL as
// ^?), for text that reaches a terminal by another road.
std::string visibleControls(std::string_view bytes);

// Caret notation, as terminals echo control keys: ESC is ^[, DEL is ^?.
void appendCaret(unsigned char b, std::string &out);

// Whether a character is a C1 control (U+0080-U+009F) or one that turns the
// direction of text (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069):
// either can make a terminal show what is not there.
bool isHiddenControl(char32_t c);

// Text in a character set (as iconv names it) shown harmlessly on one line:
// every C0 control and DEL, the line end too, in caret notation; a C1 or
// direction control as <U+202E>; a byte 0x80-0x9F that is no character as
// <0x9B>. Text that is no valid text of the set (a name in UTF-8 under the C
// locale) is read as UTF-8.
std::string visibleText(std::string_view text, const std::string &charset);

} // namespace platform
