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

} // namespace platform
