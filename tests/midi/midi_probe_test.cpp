// A machine with no MIDI anywhere (no PipeWire server, no sequencer): the
// MIDI input says nothing and changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/e2e.h"
#include "support/process.h"

TEST(MidiProbe, NoMidiAnywhereSaysNothing) {
    if (access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    testing_support::TempDir dir;
    // No socket where libpipewire looks: a system-wide one in /run/pipewire
    // is not looked at either.
    testing_support::ChildOptions o;
    o.argv = {MIDI_PROBE_BIN, "0.5"};
    o.env = {{"XDG_RUNTIME_DIR", dir.path().string()},
             {"PIPEWIRE_REMOTE", (dir.path() / "none").string()}};
    const testing_support::Ran r = testing_support::runChild(o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}
