// Reads the terminal on a thread of its own, so that every key carries the
// time it arrived even while the program is busy drawing or playing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "keys/keydecoder.h"

namespace platform {

class KeyPump {
  public:
    // Reads fd (a terminal in raw mode) and decodes its bytes in charset.
    // A key that is one of signalKeys (its code, its signal) raises that
    // signal in the process group instead, as the terminal would have. A
    // byte on wakeFd (-1: none) ends a wait with no key, for a redraw.
    KeyPump(int fd, const std::string &charset, std::vector<std::pair<int, int>> signalKeys,
            int wakeFd = -1);
    // Stops the thread.
    ~KeyPump();
    KeyPump(const KeyPump &) = delete;
    KeyPump &operator=(const KeyPump &) = delete;

    // Waits until a key has arrived or nowMs() reaches untilMs (-1: no limit)
    // and moves the keys that arrived to out; false when none came. True with
    // no key when wakeFd woke it. Once the
    // terminal is gone, every call gives Esc, so that every mode can leave.
    bool wait(std::int64_t untilMs, std::deque<TimedKey> &out);
    // Waits until the terminal has answered the device attributes query, or
    // until untilMs; true when it answered.
    bool waitForAttributes(std::int64_t untilMs);
    // Ends a wait with no key, as wakeFd does; safe from any thread.
    void wake();
    TerminalReplies replies();
    void clearReplies();
    void setProtocol(bool on);

    // Stops reading the terminal (for a line read) and moves every key that
    // came, a lone Esc included, to out; resume() reads on.
    void pause(std::deque<TimedKey> &out);
    void resume();

  private:
    void run();
    void readBytes();
    // Waits on the condition until pred() holds or the clock reaches untilMs.
    template <class Pred>
    bool waitUntil(std::unique_lock<std::mutex> &l, std::int64_t untilMs, Pred pred);

    int fd_;
    int wake_[2] = {-1, -1};
    int outsideWake_;
    std::vector<std::pair<int, int>> signalKeys_;
    std::mutex m_;
    std::condition_variable cv_;
    KeyDecoder decoder_;
    std::deque<TimedKey> keys_;
    bool paused_ = false, idle_ = false, stop_ = false, ended_ = false, woken_ = false;
    std::thread thread_;
};

} // namespace platform
