// Small rules of plain file descriptors, written once: async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Writes all n bytes, again after an interruption: false (errno set) when
// the descriptor takes no more.
bool writeAll(int fd, const char *p, std::size_t n);

// Reads a non-blocking pipe empty: its bytes only wake a poll.
void drainPipe(int fd);

// CLOCK_MONOTONIC in milliseconds: the machine's own time, never a test's
// clock (for what another thread or a library measures).
std::int64_t monotonicMs();
// The same in nanoseconds.
std::int64_t monotonicNs();

} // namespace platform
