#include "keys/keyqueue.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <poll.h>
#include <unistd.h>

#include "keys/keypump.h"
#include "sys/clock.h"

namespace platform {
namespace {

KeyPump *pump = nullptr;
std::function<void()> beforeWait;
std::function<std::optional<TimedKey>(std::int64_t)> keySource;
std::deque<TimedKey> keys; // arrived and not read yet
bool secondDue = false;    // the next code is the second of a two-code key

// Not a terminal: the next byte of the stream std::cin reads, once one has
// come by untilMs; its end is Esc, so that every mode can leave.
bool streamKey(std::int64_t untilMs) {
    std::streambuf *b = std::cin.rdbuf();
    if (untilMs >= 0 && b->in_avail() <= 0) {
        std::int64_t left = untilMs - nowMs();
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left))) <= 0)
            return false;
    }
    int c = b->sbumpc();
    keys.push_back({c == std::char_traits<char>::eof() ? 27 : c, nowMs()});
    return true;
}

// Brings keys that arrive by untilMs (-1: waits for one) into the queue;
// false when none came.
bool fetchKeys(std::int64_t untilMs) {
    if (beforeWait)
        beforeWait();
    if (keySource) {
        std::optional<TimedKey> k = keySource(untilMs);
        if (k)
            keys.push_back(*k);
        return k.has_value();
    }
    if (pump)
        return pump->wait(untilMs, keys);
    return streamKey(untilMs);
}

std::optional<TimedKey> nextKey(std::int64_t untilMs, bool releases = false) {
    std::cout.flush();
    for (;;) {
        while (!keys.empty()) {
            TimedKey k = keys.front();
            keys.pop_front();
            if (k.event == KeyEvent::Release && !releases)
                continue; // letting a key go changes nothing here
            secondDue = k.followed;
            return k;
        }
        if (!fetchKeys(untilMs))
            return std::nullopt;
    }
}

} // namespace

void attachKeys(KeyPump *p, std::function<void()> before) {
    pump = p;
    beforeWait = std::move(before);
}

std::deque<TimedKey> &pendingKeys() {
    return keys;
}

TypedAhead takeTypedAhead(int eofCode) {
    TypedAhead a;
    std::size_t i = secondDue ? 1 : 0;
    bool skipSecond = false;
    while (i < keys.size() && !a.complete) {
        TimedKey k = keys[i];
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i));
        bool second = skipSecond;
        skipSecond = k.followed;
        if (second || k.followed || k.event == KeyEvent::Release)
            continue;
        if (k.code == 13 || k.code == '\n') {
            a.text += '\n';
            a.complete = true;
        } else if (k.code == eofCode) {
            a.complete = true; // as line mode takes Ctrl-D: the line so far, or the end
        } else if (k.code == 8) {
            if (!a.text.empty())
                a.text.pop_back();
        } else if (k.code >= 32 || k.code == '\t') {
            a.text += static_cast<char>(k.code);
        }
    }
    return a;
}

int readKey() {
    for (;;) {
        bool second = secondDue;
        TimedKey k = *nextKey(-1);
        // A held key waits for nobody: its repeats are no fresh press, and
        // a repeated two-code key goes whole.
        if (second || k.event != KeyEvent::Repeat)
            return k.code;
        if (k.followed)
            nextKey(-1);
    }
}

std::optional<TimedKey> readKeyEvent(std::int64_t untilMs, bool releases) {
    return nextKey(untilMs, releases);
}

namespace {
bool releasesCome = false;
} // namespace

bool releasesReported() {
    return releasesCome;
}

void setReleasesReported(bool reported) {
    releasesCome = reported;
}

bool takeKeyPress(int code, std::int64_t untilMs) {
    std::cout.flush();
    if (!keySource && !pump) {
        // A stream is read only for keys asked for: its lines stay for the menus.
        clock().sleepUntilMs(untilMs);
        return false;
    }
    std::size_t seen = 0;
    for (;;) {
        for (; seen < keys.size(); ++seen) {
            const TimedKey &k = keys[seen];
            bool second = seen == 0 ? secondDue : keys[seen - 1].followed;
            bool pressed = k.event == KeyEvent::Press || k.event == KeyEvent::RepeatGuess ||
                           k.event == KeyEvent::RepeatUndo;
            if (k.code == code && pressed && !second) {
                keys.erase(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(seen) + 1);
                secondDue = false;
                return true;
            }
        }
        if (!fetchKeys(untilMs))
            return false;
    }
}

void setKeySource(std::function<std::optional<TimedKey>(std::int64_t)> source) {
    keySource = std::move(source);
    keys.clear();
    secondDue = false;
}

void setKeyReader(std::function<int()> reader) {
    if (!reader) {
        setKeySource({});
        return;
    }
    setKeySource([r = std::move(reader)](std::int64_t) {
        int code = r();
        return std::optional<TimedKey>(TimedKey{code, nowMs()});
    });
}

} // namespace platform
