// Which ports of a PipeWire graph the MIDI input links itself to, from the
// properties the registry gives each.
#include <gtest/gtest.h>

#include "midi/pipewire_ports.h"

namespace {

// Port format passed to every case except the UMP keyboard and the audio output, so those two show
// which other formats still count as MIDI.
constexpr const char *kMidi = "8 bit raw midi";
// Node id treated as the program's own; the case with node "40" is refused, so the node id string
// is compared as a number against this value.
constexpr std::uint32_t kOwn = 40;

// Expected name is the fifth argument when it is given and the fourth otherwise, for linked and
// refused ports alike.
TEST(PipewirePorts, EveryMidiOutputOfAnotherNodeButMidiThrough) {
    struct Case {
        const char *what;
        platform::PipewirePort port;
        bool linked;
        const char *name;
    } cases[] = {
        {"a keyboard on WirePlumber's MIDI bridge",
         platform::pipewirePort("31", "out", kMidi, "nanoKEY2:(capture_0) nanoKEY2 MIDI 1",
                                "nanoKEY2:nanoKEY2 MIDI 1"),
         true, "nanoKEY2:nanoKEY2 MIDI 1"},
        {"a keyboard on PipeWire 1.4.0's bridge, which speaks UMP",
         platform::pipewirePort("31", "out", "32 bit raw UMP",
                                "nanoKEY2:(capture_0) nanoKEY2 MIDI 1", "nanoKEY2:nanoKEY2 MIDI 1"),
         true, "nanoKEY2:nanoKEY2 MIDI 1"},
        {"an application's MIDI stream",
         platform::pipewirePort("36", "out", kMidi, "out_0", nullptr), true, "out_0"},
        {"Midi Through on the bridge",
         platform::pipewirePort("31", "out", kMidi, "Midi Through:(capture_0) Midi Through Port-0",
                                "Midi Through:Midi Through Port-0"),
         false, "Midi Through:Midi Through Port-0"},
        {"a bridge's playback port", platform::pipewirePort("31", "in", kMidi, "in", nullptr),
         false, "in"},
        {"an audio output",
         platform::pipewirePort("50", "out", "32 bit float mono audio", "monitor_FL",
                                "brz:monitor_FL"),
         false, "brz:monitor_FL"},
        {"the program's own node", platform::pipewirePort("40", "out", kMidi, "out", nullptr),
         false, "out"},
        {"a port of no node", platform::pipewirePort(nullptr, "out", kMidi, "x", nullptr), false,
         "x"},
        {"a node id that is no number", platform::pipewirePort("3x", "out", kMidi, "x", nullptr),
         false, "x"},
    };
    // Linked here means an "out" port in raw MIDI or UMP format whose node id parses as a number
    // other than kOwn and whose name is not Midi Through. A null or non-numeric node id is
    // refused.
    for (const Case &c : cases) {
        EXPECT_EQ(platform::isMidiSource(c.port, kOwn), c.linked) << c.what;
        // sourceName is checked even for refused ports, so it must not depend on isMidiSource.
        EXPECT_EQ(platform::sourceName(c.port), c.name) << c.what;
    }
}

} // namespace
