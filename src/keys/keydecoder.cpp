#include "keys/keydecoder.h"

#include <cstdlib>

#include "text/cp852.h"

namespace platform {
namespace {

struct Sequence {
    const char *bytes; // after the Esc
    int prefix;
    int code;
};

// xterm, VT220 and Linux console forms of the keys the Windows console reports
// as two codes; kitty's F1-F4 as CSI.
constexpr Sequence kSequences[] = {
    {"[A", 224, 72},  {"[B", 224, 80},  {"[C", 224, 77},  {"[D", 224, 75},  {"OA", 224, 72},
    {"OB", 224, 80},  {"OC", 224, 77},  {"OD", 224, 75},  {"[H", 224, 71},  {"[F", 224, 79},
    {"OH", 224, 71},  {"OF", 224, 79},  {"[1~", 224, 71}, {"[7~", 224, 71}, {"[4~", 224, 79},
    {"[8~", 224, 79}, {"[2~", 224, 82}, {"[3~", 224, 83}, {"[5~", 224, 73}, {"[6~", 224, 81},
    {"OP", 0, 59},    {"OQ", 0, 60},    {"OR", 0, 61},    {"OS", 0, 62},    {"[P", 0, 59},
    {"[Q", 0, 60},    {"[R", 0, 61},    {"[S", 0, 62},    {"[11~", 0, 59},  {"[12~", 0, 60},
    {"[13~", 0, 61},  {"[14~", 0, 62},  {"[15~", 0, 63},  {"[17~", 0, 64},  {"[18~", 0, 65},
    {"[19~", 0, 66},  {"[20~", 0, 67},  {"[21~", 0, 68},  {"[[A", 0, 59},   {"[[B", 0, 60},
    {"[[C", 0, 61},   {"[[D", 0, 62},   {"[[E", 0, 63},
};

const Sequence *findSequence(const std::string &afterEsc) {
    for (const Sequence &s : kSequences)
        if (afterEsc == s.bytes)
            return &s;
    return nullptr;
}

// Parameter, intermediate and final bytes of a CSI sequence.
bool csiByte(unsigned char b) {
    return b >= 0x20 && b <= 0x7E;
}

// Longer than any key or answer: a text of several code points fits.
constexpr std::size_t kLongestSequence = 96;

// The protocol's numbers for keys that are no key of the console: lock and
// modifier keys, F13 and up, media keys.
bool silentKey(long key) {
    return (key >= 57358 && key <= 57363) || (key >= 57376 && key <= 57398) ||
           (key >= 57427 && key <= 57454);
}

constexpr long kKeypadFirst = 57399;
constexpr char kKeypadText[] = "0123456789./*-+\r=,"; // KP_0 to KP_SEPARATOR
// KP_LEFT to KP_DELETE as the second code after 224.
constexpr int kKeypadEdit[] = {75, 77, 72, 80, 73, 81, 71, 79, 82, 83};

constexpr int kShift = 1, kCtrl = 4, kCapsLock = 64, kLocks = 64 | 128;

// "1;5:2" as {{1}, {5, 2}}; an empty field or sub-field is -1.
bool parseFields(const std::string &params, std::vector<std::vector<long>> &fields) {
    fields.assign(1, {});
    long value = -1;
    for (char c : params) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            if (value > 0x10FFFF)
                return false;
        } else if (c == ':' || c == ';') {
            fields.back().push_back(value);
            value = -1;
            if (c == ';')
                fields.emplace_back();
        } else {
            return false;
        }
    }
    fields.back().push_back(value);
    return true;
}

long field(const std::vector<std::vector<long>> &f, std::size_t i, std::size_t sub, long dflt) {
    if (i >= f.size() || sub >= f[i].size() || f[i][sub] < 0)
        return dflt;
    return f[i][sub];
}

KeyEvent eventOf(long type) {
    return type == 2 ? KeyEvent::Repeat : type == 3 ? KeyEvent::Release : KeyEvent::Press;
}

} // namespace

std::int64_t KeyDecoder::deadline() const {
    return seq_.empty() ? -1 : seqTime_ + kEscapeWaitMs;
}

void KeyDecoder::add(unsigned char b, std::int64_t t, std::deque<TimedKey> &out) {
    if (!seq_.empty() && t >= deadline())
        idle(t, out); // the wait was over before this byte came
    if (seq_.empty()) {
        if (b == 27 && !text_.pending()) {
            seq_.assign(1, static_cast<char>(27));
            seqTime_ = t;
        } else {
            addText(b, t, out);
        }
        return;
    }
    if (seq_.size() == 1) {
        if (b == '[' || b == 'O') {
            seq_ += static_cast<char>(b);
            return;
        }
        // Nothing can follow: the Esc is a key, and so is this byte.
        emit(out, seqTime_, 27);
        seq_.clear();
        add(b, t, out);
        return;
    }
    bool csi = seq_[1] == '[';
    if (csi ? !csiByte(b) : (b < 0x20 || b > 0x7E)) {
        // A byte no sequence holds: what came so far is dropped, the byte counts.
        seq_.clear();
        add(b, t, out);
        return;
    }
    seq_ += static_cast<char>(b);
    // A CSI sequence ends at its final byte; SS3 and the Linux console's
    // "[[" form take exactly one byte after their introducer.
    bool linuxF = csi && seq_.size() >= 3 && seq_[2] == '[';
    bool done = linuxF ? seq_.size() == 4 : !csi || (seq_.size() > 2 && b >= 0x40 && b <= 0x7E);
    if (done || seq_.size() > kLongestSequence)
        finishSequence(out);
}

void KeyDecoder::idle(std::int64_t now, std::deque<TimedKey> &out) {
    if (!seq_.empty() && now < deadline())
        return;
    if (seq_.size() == 1)
        emit(out, seqTime_, 27);
    // A sequence cut short is swallowed whole, and so is a broken letter.
    seq_.clear();
    text_.reset();
}

void KeyDecoder::finishSequence(std::deque<TimedKey> &out) {
    std::string afterEsc = seq_.substr(1);
    seq_.clear();
    if (const Sequence *s = findSequence(afterEsc)) {
        emit(out, seqTime_, s->prefix, s->code);
        return;
    }
    if (afterEsc.size() < 2 || afterEsc[0] != '[')
        return;
    char final = afterEsc.back();
    std::string params = afterEsc.substr(1, afterEsc.size() - 2);
    // The terminal's answers to the queries made at start-up.
    if (!params.empty() && params[0] == '?') {
        if (final == 'u')
            replies_.keyboardFlags = std::atoi(params.c_str() + 1);
        else if (final == 'c')
            replies_.attributes = true;
        return;
    }
    std::vector<std::vector<long>> fields;
    if (parseFields(params, fields))
        finishProtocol(fields, final, out);
    // Any other sequence is swallowed whole.
}

// A key in the protocol's CSI forms: "number;modifiers:event;text u", and the
// functional keys' "1;modifiers:event A" and "number;modifiers:event ~".
void KeyDecoder::finishProtocol(const std::vector<std::vector<long>> &f, char final,
                                std::deque<TimedKey> &out) {
    long key = field(f, 0, 0, 1);
    long mods = field(f, 1, 0, 1) - 1;
    KeyEvent ev = eventOf(field(f, 1, 1, 1));
    if (final != 'u') {
        // Functional keys with a modifier other than a lock have no console code.
        if (mods & ~kLocks)
            return;
        std::string form = "[";
        if (final == '~')
            form += std::to_string(key);
        form += final;
        const Sequence *s = findSequence(form);
        if (s)
            emit(out, seqTime_, s->prefix, s->code, ev, false);
        return;
    }
    if (silentKey(key))
        return;
    if ((mods & kCtrl) && ((key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z'))) {
        emit(out, seqTime_, static_cast<int>(key & 0x1F), -1, ev, false);
        return;
    }
    if (key >= kKeypadFirst && key < kKeypadFirst + 18) {
        emit(out, seqTime_, kKeypadText[key - kKeypadFirst], -1, ev, false);
        return;
    }
    if (key >= kKeypadFirst + 18 && key < kKeypadFirst + 28) {
        emit(out, seqTime_, 224, kKeypadEdit[key - kKeypadFirst - 18], ev, false);
        return;
    }
    switch (key) {
    case 27:
    case 13:
    case 9:
    case 8:
        emit(out, seqTime_, static_cast<int>(key), -1, ev, false);
        return;
    case 127:
        emit(out, seqTime_, 8, -1, ev, false);
        return;
    }
    // The text the key typed, where the terminal says it (a release types none).
    if (f.size() > 2 && field(f, 2, 0, -1) >= 0 && ev != KeyEvent::Release) {
        for (long cp : f[2]) {
            int c = cp >= 0 ? cp852FromCodePoint(static_cast<char32_t>(cp)) : -1;
            if (c >= 0)
                emit(out, seqTime_, c, -1, ev, false);
        }
        return;
    }
    long shifted = field(f, 0, 1, -1);
    bool shift = mods & kShift;
    if (shift && shifted > 0)
        key = shifted;
    else if (shift != bool(mods & kCapsLock) && key >= 'a' && key <= 'z')
        key -= 'a' - 'A';
    int c = key > 0 ? cp852FromCodePoint(static_cast<char32_t>(key)) : -1;
    if (c >= 0)
        emit(out, seqTime_, c, -1, ev, false);
}

void KeyDecoder::emit(std::deque<TimedKey> &out, std::int64_t t, int code, int second,
                      KeyEvent event, bool legacy) {
    if (legacy && !protocol_) {
        bool same = code == lastCode_ && second == lastSecond_;
        if (same && t - lastTime_ < kRepeatGapMs)
            event = lastPressAfterSame_ && t - lastTime_ < kRepeatUndoMs ? KeyEvent::RepeatUndo
                                                                         : KeyEvent::RepeatGuess;
        lastPressAfterSame_ = same && event == KeyEvent::Press;
        lastCode_ = code;
        lastSecond_ = second;
        lastTime_ = t;
    }
    out.push_back({code, t, event, second >= 0});
    if (second >= 0)
        out.push_back({second, t, event, false});
}

void KeyDecoder::addText(unsigned char b, std::int64_t t, std::deque<TimedKey> &out) {
    if (b == 127 && !text_.pending()) { // the terminal's Backspace
        emit(out, t, 8);
        return;
    }
    if (!text_.pending())
        textTime_ = t;
    switch (text_.add(b)) {
    case TextDecoder::Step::NeedMore:
        return;
    case TextDecoder::Step::Done:
        if (text_.byte() >= 0)
            emit(out, textTime_, text_.byte());
        return; // a letter the code page lacks is dropped
    case TextDecoder::Step::Invalid:
        // The broken sequence is dropped; a byte that broke it is a key of its own.
        if (!text_.tookByte())
            add(b, t, out);
        return;
    }
}

} // namespace platform
