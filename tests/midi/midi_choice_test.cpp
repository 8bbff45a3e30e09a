// BRZDEKOMAT_MIDI: which backends are tried, in which order, and what a
// wrong value says.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "midi/midi_input.h"

namespace {

using platform::MidiChoice;

// Lists the names of the backends a choice gives, in the order midiBackends returns them, so the
// test checks both which backends are tried and their order.
std::vector<std::string> tried(MidiChoice c) {
    std::vector<std::string> names;
    for (const platform::MidiBackend *b : platform::midiBackends(c))
        names.push_back(b->name);
    return names;
}

// Unset and empty values get both backends, pipewire first, with no warning. Only an exact
// lowercase name picks a single backend or none. Any other value, including one differing only in
// case or by a trailing space, falls back to both and warns.
TEST(MidiChoice, TheVariableChoosesOneBackendAtATime) {
    struct Case {
        const char *value;
        std::vector<std::string> backends;
        bool warned;
    } cases[] = {
        {nullptr, {"pipewire", "alsa"}, false},
        {"", {"pipewire", "alsa"}, false},
        {"pipewire", {"pipewire"}, false},
        {"alsa", {"alsa"}, false},
        {"off", {}, false},
        {"PipeWire", {"pipewire", "alsa"}, true},
        {"jack", {"pipewire", "alsa"}, true},
        {"off ", {"pipewire", "alsa"}, true},
    };
    for (const Case &c : cases) {
        // Starts non-empty so that an empty warning proves chooseMidi cleared it, not that it was
        // never touched.
        std::string warning = "left over";
        const MidiChoice choice = platform::chooseMidi(c.value, warning);
        EXPECT_EQ(tried(choice), c.backends) << (c.value ? c.value : "unset");
        EXPECT_EQ(!warning.empty(), c.warned) << (c.value ? c.value : "unset");
    }
}

TEST(MidiChoice, AWrongValueIsNamedWithTheValuesItTakes) {
    std::string warning;
    // The escape byte in the value must come back as the caret form ^[ and never raw, so the
    // warning cannot drive the terminal.
    platform::chooseMidi("jack\x1b[2J", warning);
    EXPECT_NE(warning.find("BRZDEKOMAT_MIDI: 'jack^[[2J'"), std::string::npos) << warning;
    EXPECT_NE(warning.find("pipewire, alsa lub off"), std::string::npos) << warning;
    EXPECT_EQ(warning.find('\x1b'), std::string::npos);
}

} // namespace
