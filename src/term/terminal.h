// The console of the program on a Linux terminal: code page 852 shown in the
// locale's charset, colours by console attribute, clearing on the alternate
// screen, and a terminal that is always given back as it was found. The
// single-key reads are the key queue's (keys/keyqueue.h).
#pragma once

#include <functional>

namespace platform {

// Takes over the standard streams. Call once, first thing in main.
void initConsole();

// Gives the terminal back its mode, colours and screen; safe to call more
// than once.
void restoreConsole();

// Leaves the alternate screen, the program's screen cleared in the
// terminal's own colours first (also where there is no alternate screen):
// what is written from now on stays on the user's own screen after the
// program ends, in its own colours.
void leaveFullScreen();

// The code page switch: returns 0 when text will be shown right.
int switchCodePage852();

// Applies a console attribute to text written from now on.
void applyAttribute(int attribute);

// Clears the whole window in the current attribute, cursor top left.
void clearScreen();

// Whether the last end of standard input was typed: Ctrl-D on a terminal
// that is still there, after which a read waits for the user again. False
// for an end for good: a pipe's or a file's, a terminal hung up.
bool endOfInputTyped();
// Tests answer it themselves; an empty function gives it back to the terminal.
void setEndOfInputTyped(std::function<bool()> answer);

} // namespace platform
