#include "keys/keyqueue.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <optional>
#include <poll.h>
#include <unistd.h>

#include "keys/keycodes.h"
#include "keys/keypump.h"
#include "sys/clock.h"
#include "sys/io.h"
#include "sys/mix_gate.h"

namespace platform {
namespace {

KeyPump *pump = nullptr;
std::function<void()> beforeWait;
std::function<std::optional<TimedKey>(std::int64_t)> keySource;
std::deque<TimedKey> keys; // arrived and not read yet
bool secondDue = false;    // the next code is the second of a two-code key

// What other threads post, until the program's thread takes it.
std::mutex postLock;
std::deque<TimedKey> posted;
KeyPump *wakePump = nullptr; // the attached pump, whose wait a post ends
int postPipe[2] = {-1, -1};  // ends a wait on standard input that is no terminal

// Moves the posted events into the queue; true when any came.
bool takePosted() {
    std::lock_guard<std::mutex> l(postLock);
    if (postPipe[0] >= 0)
        drainPipe(postPipe[0]);
    if (posted.empty())
        return false;
    keys.insert(keys.end(), posted.begin(), posted.end());
    posted.clear();
    return true;
}

int postWakeFd() {
    std::lock_guard<std::mutex> l(postLock);
    if (postPipe[0] < 0 && ::pipe2(postPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        postPipe[0] = postPipe[1] = -1;
    return postPipe[0];
}

// Waits for standard input or a post until untilMs (-1: no limit); true
// when standard input has something.
bool stdinReady(std::int64_t untilMs) {
    for (;;) {
        int timeout =
            untilMs < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, untilMs - nowMs()));
        pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {postWakeFd(), POLLIN, 0}};
        int r = ::poll(p, p[1].fd >= 0 ? 2 : 1, timeout);
        if (r > 0)
            return p[0].revents != 0;
        if (untilMs >= 0 || (r < 0 && errno != EINTR))
            return untilMs < 0; // with no limit, a failed poll leaves the read to block
    }
}

// Not a terminal: the next byte of the stream std::cin reads, once one has
// come by untilMs; its end is Esc, so that every mode can leave. A post ends
// the wait with no key.
bool streamKey(std::int64_t untilMs) {
    std::streambuf *b = std::cin.rdbuf();
    if (b->in_avail() <= 0 && !stdinReady(untilMs))
        return untilMs < 0 || takePosted();
    int c = b->sbumpc();
    keys.push_back({c == std::char_traits<char>::eof() ? 27 : c, nowMs()});
    return true;
}

// Brings keys that arrive by untilMs (-1: waits for one) into the queue;
// false when none came.
bool fetchKeys(std::int64_t untilMs) {
    if (beforeWait)
        beforeWait();
    if (takePosted())
        return true;
    if (keySource) {
        std::optional<TimedKey> k = keySource(untilMs);
        if (k)
            keys.push_back(*k);
        return takePosted() || k.has_value();
    }
    if (pump)
        return pump->wait(untilMs, keys);
    return streamKey(untilMs);
}

bool isMidi(const TimedKey &k) {
    return kod::CzyMidi(k.code);
}

// When the program reads again, every MIDI event it took before has been
// acted on: the output's mix need not wait for those (sys/mix_gate.h).
void settleMidiLocked() {
    const auto queued = std::count_if(posted.begin(), posted.end(), isMidi) +
                        std::count_if(keys.begin(), keys.end(), isMidi);
    mixGate().settled(mixGate().postedSoFar() - static_cast<std::uint64_t>(queued));
}

std::optional<TimedKey> nextKey(std::int64_t untilMs, bool releases = false) {
    {
        std::lock_guard<std::mutex> l(postLock);
        settleMidiLocked();
    }
    std::cout.flush();
    for (;;) {
        while (!keys.empty()) {
            TimedKey k = keys.front();
            keys.pop_front();
            if (k.event == KeyEvent::Release && !releases && !kod::CzyMidi(k.code))
                continue; // letting a key go changes nothing here; a note off does
            secondDue = k.followed;
            return k;
        }
        if (!fetchKeys(untilMs))
            return std::nullopt;
    }
}

} // namespace

void attachKeys(KeyPump *p, std::function<void()> before) {
    {
        std::lock_guard<std::mutex> l(postLock);
        wakePump = p;
    }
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
        if (second || k.followed || k.event == KeyEvent::Release || kod::CzyMidi(k.code))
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
        if (kod::CzyMidi(k.code))
            continue; // no key of the console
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

namespace {
bool midiHeard = false; // under postLock
std::function<std::vector<std::string>()> midiNames;
} // namespace

void listenMidi(bool on) {
    std::lock_guard<std::mutex> l(postLock);
    midiHeard = on;
    if (on)
        return;
    std::erase_if(posted, isMidi);
    std::erase_if(keys, isMidi);
    settleMidiLocked();
}

std::vector<std::string> midiSources() {
    return midiNames ? midiNames() : std::vector<std::string>();
}

void setMidiSources(std::function<std::vector<std::string>()> names) {
    midiNames = std::move(names);
}

void postKey(const TimedKey &key) {
    std::lock_guard<std::mutex> l(postLock);
    if (kod::CzyMidi(key.code)) {
        if (!midiHeard)
            return;
        mixGate().posted();
    }
    posted.push_back(key);
    if (wakePump)
        wakePump->wake();
    if (postPipe[1] >= 0)
        (void)!::write(postPipe[1], "x", 1);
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
