// Real-time scheduling shared between threads of this process.
#pragma once

namespace audiere {

// Gives the threads of this process named name (as /proc shows them) the
// scheduling of the process's real-time thread, if it has one and they
// have none: OpenAL Soft raises its own mixer, but on the PulseAudio output
// libpulse's mainloop thread ("threaded-ml") carries every period the mixer
// makes to the server, and left at normal priority on a busy machine it
// lets the server's few periods run dry. Returns how many it raised.
int shareRealtimeWith(const char *name);

// Gives the calling thread real-time scheduling (SCHED_FIFO at priority)
// where the system grants it (as root, or with RLIMIT_RTPRIO); elsewhere it
// stays as it is. Whether it was given.
bool raiseCallingThread(int priority);

} // namespace audiere
