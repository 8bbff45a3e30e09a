// The console of the program on a Linux terminal: code page 852 shown in the
// locale's charset, colours by console attribute, clearing on the alternate
// screen, single-key reads, and a terminal that is always given back as it
// was found.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "keys/keydecoder.h"

namespace platform {

// Takes over the standard streams. Call once, first thing in main.
void initConsole();

// Gives the terminal back its mode, colours and screen; safe to call more
// than once.
void restoreConsole();

// Leaves the alternate screen: what is written from now on stays on the
// user's own screen after the program ends.
void leaveFullScreen();

// The code page switch: returns 0 when text will be shown right.
int switchCodePage852();

// Applies a console attribute to text written from now on.
void applyAttribute(int attribute);

// Clears the whole window in the current attribute, cursor top left.
void clearScreen();

// The single-key read: one fresh key press, extended keys as two codes; the
// repeats of a held key are passed over.
int readKey();
// For the modes that play: the next key that arrives by untilMs (-1: waits
// for one), repeats included and marked; nothing once the clock reaches
// untilMs. A key let go is never returned.
std::optional<TimedKey> readKeyEvent(std::int64_t untilMs);
// Waits until untilMs; true as soon as a press of code arrives, which is
// taken with every key that came before it. Other keys stay to be read.
bool takeKeyPress(int code, std::int64_t untilMs);

// Tests replace where keys come from: the source gives the next key that
// arrives by a time (-1: whenever it comes), or nothing once the clock
// reaches that time. An empty function restores the console. A plain
// reader's keys come at once, at the time it returns them.
void setKeySource(std::function<std::optional<TimedKey>(std::int64_t)> source);
void setKeyReader(std::function<int()> reader);

} // namespace platform
