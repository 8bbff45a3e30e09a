// The keys that arrived and are not read yet, and where more come from: the
// terminal's key pump, standard input that is no terminal, or a test's
// source, and the single-key reads made from them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
// (arrows, Esc), let-go events and MIDI events are no part of a line.
TypedAhead takeTypedAhead(int eofCode);

// The single-key read: one fresh key press, extended keys as two codes; the
// repeats of a held key and MIDI events are passed over.
int readKey();
// For the modes that play: the next key that arrives by untilMs (-1: waits
// for one), repeats included and marked; nothing once the clock reaches
// untilMs. A key let go is returned only when releases are asked for; a
// MIDI event always is, a note off (a Release) too.
std::optional<TimedKey> readKeyEvent(std::int64_t untilMs, bool releases = false);
// Whether the terminal says when a key is let go (the kitty keyboard
// protocol): set once the terminal has answered, or by a test.
bool releasesReported();
void setReleasesReported(bool reported);

// MIDI events are taken only while a mode that plays listens for them;
// otherwise (menus, prompts) they are dropped as they come, so that nothing
// played meanwhile sounds when a mode starts.
void listenMidi(bool on);
// The MIDI keyboards linked now, as the MIDI input names them; none
// without one.
std::vector<std::string> midiSources();
void setMidiSources(std::function<std::vector<std::string>()> names);
// Waits until untilMs; true as soon as a press of code arrives, which is
// taken with every key that came before it. Other keys stay to be read.
bool takeKeyPress(int code, std::int64_t untilMs);

// An event from another thread (a MIDI note): it joins the keys not read
// yet, and a wait for a key ends to take it. Safe from any thread. With a
// test's source, posted events are taken before each call to it.
void postKey(const TimedKey &key);

// Tests replace where keys come from: the source gives the next key that
// arrives by a time (-1: whenever it comes), or nothing once the clock
// reaches that time. An empty function restores the console. A plain
// reader's keys come at once, at the time it returns them.
void setKeySource(std::function<std::optional<TimedKey>(std::int64_t)> source);
void setKeyReader(std::function<int()> reader);

} // namespace platform
