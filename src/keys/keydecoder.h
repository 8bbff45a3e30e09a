// Turns the bytes a terminal sends into the key codes of the Windows console:
// arrows and edit keys as 224 and a code, F1-F10 as 0 and a code, Esc as 27.
// Terminals with the kitty keyboard protocol say whether a key was pressed,
// repeated or let go; elsewhere a key that comes again sooner than a hand can
// press it twice is taken for the terminal's auto-repeat.
// No I/O here: the reader feeds bytes with the time they arrived, and asks
// when a lone Esc is due.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "text/charset.h"

namespace platform {

// How long an Esc waits for the rest of a sequence before it is a key of its
// own: long enough for an arrow split across two packets over SSH.
constexpr int kEscapeWaitMs = 100;

// Without the protocol, the same key again within this time of its last
// arrival is auto-repeat: terminals repeat every 25-40 ms, and two deliberate
// presses of one key come 120 ms apart or more.
constexpr int kRepeatGapMs = 100;

// The protocol's flags the program asks for: every key as an escape code
// (1, 8) with its event type (2), its shifted form (4) and its text (16).
constexpr int kKeyboardFlags = 31;

// A held key's first auto-repeat comes after the terminal's repeat delay
// (660 ms by X's default), as far from the press as a deliberate second
// press; the next repeat shows what it was. Within this time of it (past it
// the restart of a still sounding note, 50 ms after its key, has begun), it
// undoes it.
constexpr int kRepeatUndoMs = 50;

// Repeat is the terminal's word; RepeatGuess the arrival times' (without the
// protocol), which only the modes that play act on. RepeatUndo is a guessed
// repeat that shows the key's last Press, which came right after an arrival
// of the same key, to have been its first auto-repeat.
enum class KeyEvent : unsigned char { Press, Repeat, Release, RepeatGuess, RepeatUndo };

// A key code with the time its first byte arrived. A key of two codes gives
// both the same time and event, the first marked as followed by the second.
// A MIDI event travels as one too, with a code past the byte range
// (keys/keycodes.h) and its note, velocity and channel; a key's are 0.
struct TimedKey {
    int code;
    std::int64_t timeMs;
    KeyEvent event = KeyEvent::Press;
    bool followed = false;
    unsigned char note = 0;     // 0-127
    unsigned char velocity = 0; // a note on's 1-127; the pedal's value; the keyboards linked
    unsigned char channel = 0;  // 0-15
    bool operator==(const TimedKey &) const = default;
};

// What the terminal answered to the start-up queries.
struct TerminalReplies {
    int keyboardFlags = -1;  // the protocol's answer, -1: none yet
    bool attributes = false; // the primary device attributes came
};

class KeyDecoder {
  public:
    // Letters arrive in this charset (empty or code page 852: as they are).
    explicit KeyDecoder(const std::string &charset = "") : text_(charset) {}

    // Feeds one byte that arrived at timeMs; finished keys go to the back of out.
    void add(unsigned char byte, std::int64_t timeMs, std::deque<TimedKey> &out);
    // The time at which an unfinished sequence is given up (a lone Esc then
    // is a key), or -1 when none waits.
    std::int64_t deadline() const;
    // Nothing arrived up to nowMs: a due Esc is a key, a sequence cut short
    // is dropped.
    void idle(std::int64_t nowMs, std::deque<TimedKey> &out);
    // True while a sequence has begun and is not finished.
    bool pending() const { return !seq_.empty() || text_.pending(); }

    // While the terminal reports events itself, no key is guessed a repeat.
    void setProtocol(bool on) { protocol_ = on; }
    const TerminalReplies &replies() const { return replies_; }
    void clearReplies() { replies_ = {}; }

  private:
    void finishSequence(std::deque<TimedKey> &out);
    void finishProtocol(const std::vector<std::vector<long>> &fields, char final,
                        std::deque<TimedKey> &out);
    void addText(unsigned char byte, std::int64_t timeMs, std::deque<TimedKey> &out);
    // One key of one or two codes; legacy keys are checked for auto-repeat.
    void emit(std::deque<TimedKey> &out, std::int64_t timeMs, int code, int second = -1,
              KeyEvent event = KeyEvent::Press, bool legacy = true);

    std::string seq_; // an escape sequence so far, Esc included
    std::int64_t seqTime_ = 0;
    TextDecoder text_;
    std::int64_t textTime_ = 0;
    bool protocol_ = false;
    TerminalReplies replies_;
    int lastCode_ = -1, lastSecond_ = -1;
    std::int64_t lastTime_ = 0;
    bool lastPressAfterSame_ = false; // the last key a Press after the same key
};

} // namespace platform
