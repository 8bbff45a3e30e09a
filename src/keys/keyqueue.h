// The keys that arrived and are not read yet, and where more come from: the
// terminal's key pump, standard input that is no terminal, or a test's
// source. The single-key reads of terminal.h are made here.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "keys/keydecoder.h"

namespace platform {

class KeyPump;

// The terminal's pump (null: none) and what to do before each wait (the
// screen drawn again after a resize).
void attachKeys(KeyPump *pump, std::function<void()> beforeWait);

// The keys waiting to be read, for a line read to take its text from.
std::deque<TimedKey> &pendingKeys();

// Keys that came before a line read are what the user typed for it.
struct TypedAhead {
    std::string text;
    bool complete = false; // a line end or Ctrl-D (eofCode) ended it
};
// Takes their text, up to and including a line end; keys with no text
// (arrows, Esc) and let-go events are no part of a line.
TypedAhead takeTypedAhead(int eofCode);

} // namespace platform
