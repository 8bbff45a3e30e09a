/*
 * Runs a reader thread that polls the terminal, a private wake pipe and an optional outside wake
 * descriptor, feeds each byte read to the KeyDecoder and queues the finished keys for the
 * program's thread. Every piece of shared state (decoder, queued keys and the paused, idle, stop,
 * ended and woken flags) lives under one mutex, and one condition variable signals each change
 * both ways. pause() makes the thread park before flushing the decoder, and resume() releases it.
 * The destructor sets stop_ and writes to the pipe so that a blocked poll returns, then joins.
 */
#include "keys/keypump.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "sys/clock.h"
#include "sys/io.h"
#include "sys/signals.h"

namespace platform {

KeyPump::KeyPump(int fd, const std::string &charset, std::vector<std::pair<int, int>> signalKeys,
                 int wakeFd)
    : fd_(fd), outsideWake_(wakeFd), signalKeys_(std::move(signalKeys)), decoder_(charset) {
    // On failure both ends stay -1: poll ignores a negative descriptor, and the writes to the pipe
    // are skipped.
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0)
        wake_[0] = wake_[1] = -1;
    // Signals go to the program's own thread, where their handlers belong;
    // a fault in this one still reaches the handler that restores the terminal.
    AsyncSignalsBlocked blocked;
    // The thread must start inside the guard's scope, since a new thread takes the signal mask in
    // force when it is created.
    thread_ = std::thread([this] { run(); });
}

KeyPump::~KeyPump() {
    {
        std::lock_guard<std::mutex> l(m_);
        stop_ = true;
    }
    cv_.notify_all();
    // The byte ends a poll with no timeout, so run() reaches the lock and sees stop_.
    if (wake_[1] >= 0)
        (void)!::write(wake_[1], "x", 1);
    thread_.join();
    for (int w : wake_)
        if (w >= 0)
            ::close(w);
}

template <class Pred>
bool KeyPump::waitUntil(std::unique_lock<std::mutex> &l, std::int64_t untilMs, Pred pred) {
    while (!pred()) {
        if (untilMs < 0) {
            cv_.wait(l);
            continue;
        }
        // The time left is worked out again after each wake, so spurious wakeups never stretch the
        // limit: untilMs 1000 at 940 waits 60 ms.
        std::int64_t left = untilMs - nowMs();
        if (left <= 0)
            return false;
        cv_.wait_for(l, std::chrono::milliseconds(left));
    }
    return true;
}

bool KeyPump::wait(std::int64_t untilMs, std::deque<TimedKey> &out) {
    std::unique_lock<std::mutex> l(m_);
    if (!waitUntil(l, untilMs, [this] { return !keys_.empty() || ended_ || woken_; }))
        return false;
    // woken_ is cleared only when no key came; with keys queued it stays set and ends the next
    // wait too.
    if (keys_.empty() && woken_) {
        woken_ = false;
        return true;
    }
    // Only ended_ is left here, so each call after the terminal is gone gives a fresh Esc.
    if (keys_.empty()) {
        out.push_back({27, nowMs()});
        return true;
    }
    out.insert(out.end(), keys_.begin(), keys_.end());
    keys_.clear();
    return true;
}

bool KeyPump::waitForAttributes(std::int64_t untilMs) {
    std::unique_lock<std::mutex> l(m_);
    return waitUntil(l, untilMs, [this] { return decoder_.replies().attributes || ended_; }) &&
           decoder_.replies().attributes;
}

void KeyPump::wake() {
    std::lock_guard<std::mutex> l(m_);
    woken_ = true;
    cv_.notify_all();
}

TerminalReplies KeyPump::replies() {
    std::lock_guard<std::mutex> l(m_);
    return decoder_.replies();
}

void KeyPump::clearReplies() {
    std::lock_guard<std::mutex> l(m_);
    decoder_.clearReplies();
}

void KeyPump::setProtocol(bool on) {
    std::lock_guard<std::mutex> l(m_);
    decoder_.setProtocol(on);
}

void KeyPump::pause(std::deque<TimedKey> &out) {
    std::unique_lock<std::mutex> l(m_);
    paused_ = true;
    if (wake_[1] >= 0)
        (void)!::write(wake_[1], "x", 1);
    // This waits until run() has parked, so no readBytes() is touching the decoder while it is
    // flushed.
    cv_.wait(l, [this] { return idle_ || ended_; });
    // Nothing more comes to finish a sequence: a lone Esc is a key now.
    decoder_.idle(INT64_MAX, keys_);
    out.insert(out.end(), keys_.begin(), keys_.end());
    keys_.clear();
}

void KeyPump::resume() {
    {
        std::lock_guard<std::mutex> l(m_);
        paused_ = false;
    }
    cv_.notify_all();
}

void KeyPump::run() {
    for (;;) {
        std::int64_t due;
        {
            std::unique_lock<std::mutex> l(m_);
            // ended_ parks the thread as well, so only stop_ releases it after the terminal is
            // gone.
            while ((paused_ || ended_) && !stop_) {
                idle_ = true;
                cv_.notify_all();
                cv_.wait(l);
            }
            idle_ = false;
            if (stop_)
                return;
            due = decoder_.deadline();
        }
        // If an Esc came at 500, its deadline is 600 and at 530 poll waits 70 ms. An overdue
        // deadline clamps to 0, and with no sequence pending poll waits with no limit.
        int timeout = due < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, due - nowMs()));
        pollfd p[3] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}, {outsideWake_, POLLIN, 0}};
        int r = ::poll(p, 3, timeout);
        if (r < 0 && errno != EINTR) {
            std::lock_guard<std::mutex> l(m_);
            ended_ = true;
            cv_.notify_all();
            continue;
        }
        if (r > 0 && (p[1].revents & POLLIN))
            drainPipe(wake_[0]);
        if (r > 0 && (p[2].revents & POLLIN)) {
            // The program's thread reads the byte itself only in line mode.
            drainPipe(outsideWake_);
            std::lock_guard<std::mutex> l(m_);
            woken_ = true;
            cv_.notify_all();
        }
        // Any event on the terminal, a hangup included, leads to a read whose 0 or error sets
        // ended_.
        if (r > 0 && p[0].revents) {
            readBytes();
        } else if (r == 0) {
            std::lock_guard<std::mutex> l(m_);
            decoder_.idle(nowMs(), keys_);
            cv_.notify_all();
        }
    }
}

void KeyPump::readBytes() {
    unsigned char buf[256];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    // Every key decoded from this read shares this one time.
    std::int64_t t = nowMs();
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    std::lock_guard<std::mutex> l(m_);
    if (n <= 0) {
        ended_ = true; // the terminal is gone
        cv_.notify_all();
        return;
    }
    std::deque<TimedKey> got;
    for (ssize_t i = 0; i < n; ++i)
        decoder_.add(buf[i], t, got);
    // A signal key is matched by its code alone; only its Press raises the signal, while its
    // repeats and releases are dropped.
    for (const TimedKey &k : got) {
        auto sig = std::find_if(signalKeys_.begin(), signalKeys_.end(),
                                [&](const auto &s) { return s.first == k.code; });
        if (sig == signalKeys_.end())
            keys_.push_back(k);
        else if (k.event == KeyEvent::Press)
            signalProcessGroup(sig->second);
    }
    cv_.notify_all();
}

} // namespace platform
