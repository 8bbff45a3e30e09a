#include "audio/al_fades.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "sys/io.h"
#include "sys/signals.h"

namespace audiere::al {
namespace {

// How often the own device's thread steps its fades: OpenAL Soft takes the
// gain once per mixing update, so finer steps than an update buy nothing,
// and coarser ones would hold a gain for two.
constexpr auto kTick = std::chrono::milliseconds(1);

} // namespace

Fades::Fades(ALCdevice *device, ALCcontext *context, int rate, bool loopback, int periodFrames)
    : device_(device), context_(context), rate_(rate > 0 ? rate : 48000), loopback_(loopback),
      period_(std::max(1, periodFrames)), step_(fadeStep(rate_)), epochNs_(platform::monotonicNs()),
      owner_(std::this_thread::get_id()) {}

Fades::~Fades() {
    {
        std::lock_guard<std::mutex> l(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

float Fades::share(const Entry &e, std::int64_t frame) const {
    return e.from * fadeGain(e.fade, frame - e.start, e.length);
}

std::int64_t Fades::now() const {
    if (loopback_)
        return frame_;
    return (platform::monotonicNs() - epochNs_) * rate_ / 1000000000;
}

Fades::Entry *Fades::find(const Faded &s) {
    for (Entry &e : entries_)
        if (e.sound == &s)
            return &e;
    return nullptr;
}

bool Fades::fading(const Faded &s) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry &e) { return e.sound == &s; });
}

void Fades::cancel(const Faded &s) {
    std::erase_if(entries_, [&](const Entry &e) { return e.sound == &s; });
}

void Fades::fadeOut(Faded &s, Fade fade, int ms) {
    const std::int64_t t = now();
    const std::int64_t length = fadeFrames(ms, rate_);
    if (Entry *e = find(s)) {
        if (e->restart) {
            e->then = true;
            e->thenFade = fade;
            e->thenMs = ms;
            return;
        }
        if (t + length >= e->start + e->length)
            return; // the fade under way ends sooner
        *e = {&s, fade, t, length, share(*e, t)};
    } else {
        entries_.push_back({&s, fade, t, length, 1.0f});
    }
    watch();
}

void Fades::restart(Faded &s, float noteGain, int fadeMs) {
    const std::int64_t t = now();
    // On the own device the new note waits for the mixer to have taken the
    // silence, two updates after the fade's end: the fade is shortened so
    // that the note still starts fadeMs from now.
    const std::int64_t tail = loopback_ ? 0 : 2 * static_cast<std::int64_t>(period_);
    Entry e{&s, Fade::Quick, t, std::max(step_, fadeFrames(fadeMs, rate_) - tail), 1.0f};
    e.restart = true;
    e.restartGain = noteGain;
    if (Entry *old = find(s)) {
        e.from = share(*old, t);
        *old = e;
    } else {
        entries_.push_back(e);
    }
    watch();
}

// OpenAL Soft's own device mixes by itself: a thread of the device steps its
// fades, made when the first one begins.
void Fades::watch() {
    if (loopback_)
        return;
    if (!thread_.joinable()) {
        // Made with the asynchronous signals blocked, as every thread is: a
        // signal's handler runs on the program's own thread.
        platform::AsyncSignalsBlocked blocked;
        thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

std::int64_t Fades::nextKnot(std::int64_t frame) const {
    std::int64_t next = INT64_MAX;
    for (const Entry &e : entries_) {
        const std::int64_t end = e.start + e.length;
        const std::int64_t knot = e.start + ((frame - e.start) / step_ + 1) * step_;
        next = std::min(next, std::min(knot, end));
    }
    return std::max(next, frame + 1);
}

void Fades::setGains(std::int64_t frame) {
    for (const Entry &e : entries_)
        alSourcef(e.sound->alSource(), AL_GAIN, e.sound->fullGain() * share(e, frame));
}

// The fades that have reached silence (and, on the own device, the mixer
// with them): their sounds stop, at their full gain for the next note; a
// restart starts its note, and a fade asked for that note begins with it.
void Fades::finish(std::int64_t frame, std::int64_t tail) {
    std::vector<Entry> over;
    std::erase_if(entries_, [&](const Entry &e) {
        if (frame < e.start + e.length + tail)
            return false;
        over.push_back(e);
        return true;
    });
    for (const Entry &e : over) {
        alSourceStop(e.sound->alSource());
        alSourcef(e.sound->alSource(), AL_GAIN, e.sound->fullGain());
        if (!e.restart)
            continue;
        e.sound->startNote(e.restartGain);
        if (e.then)
            entries_.push_back({e.sound, e.thenFade, now(), fadeFrames(e.thenMs, rate_), 1.0f});
    }
}

void Fades::ensureContext() {
    if (std::this_thread::get_id() == owner_) {
        if (alcGetCurrentContext() != context_)
            alcMakeContextCurrent(context_);
        return;
    }
    // Another thread (the output's) sets the context for itself alone, so
    // that the program's thread keeps its own; and lets it go when it ends,
    // before OpenAL Soft's own clean-up finds it and says on standard error
    // (the screen) that it leaks. C++ thread-local objects go first.
    struct ThreadContext {
        ALCcontext *context = nullptr;
        ~ThreadContext() {
            if (context)
                alcSetThreadContext(nullptr);
        }
    };
    thread_local ThreadContext mine;
    if (mine.context != context_) {
        alcSetThreadContext(context_);
        mine.context = context_;
    }
}

void Fades::render(float *out, int frames) {
    std::lock_guard<std::mutex> l(mutex_);
    while (frames > 0) {
        int n = frames;
        if (!entries_.empty()) {
            ensureContext();
            n = static_cast<int>(std::min<std::int64_t>(n, nextKnot(frame_) - frame_));
            // The mixer runs the gain in a straight line over the frames it
            // mixes next, to the value set now: the fade's at their end.
            setGains(frame_ + n);
        }
        alcRenderSamplesSOFT(device_, out, n);
        frame_ += n;
        out += 2 * static_cast<std::ptrdiff_t>(n);
        frames -= n;
        if (!entries_.empty())
            finish(frame_, 0);
    }
}

void Fades::run() {
    alcSetThreadContext(context_);
    std::unique_lock<std::mutex> l(mutex_);
    while (!stopping_) {
        if (entries_.empty()) {
            wake_.wait(l);
            continue;
        }
        const std::int64_t t = now();
        setGains(t);
        finish(t, 2 * static_cast<std::int64_t>(period_));
        wake_.wait_for(l, kTick);
    }
    alcSetThreadContext(nullptr);
}

int Fades::quietAfterQuickFadeMs() const {
    if (loopback_)
        return kQuickFadeMs;
    // The fade, two updates for the mixer to take its silence, a tick.
    return kQuickFadeMs + static_cast<int>((2 * period_ * 1000 + rate_ - 1) / rate_) + 1;
}

} // namespace audiere::al
