// Opens the MIDI input as the program does (BRZDEKOMAT_MIDI, then the
// automatic choice) and prints each event the key queue gives, one line
// each, so that end-to-end tests see what arrives:
//   backend pipewire            once a backend listens (nothing: none does)
//   sources NAME, NAME          the sources linked now (none: "sources")
//   note-on CH NOTE VELOCITY    note-off CH NOTE VELOCITY
//   pedal CH down|up VALUE      notes-off CH    sounds-off CH
// With --times, each line but the sources' ends in " @MS": the time the
// event was stamped with (monotonic milliseconds), a witness of when each
// message reached a node of the graph. A wrong BRZDEKOMAT_MIDI is said on
// standard error.
//   brzdekomat_midi_probe [--stream] [--times] [SECONDS]
// It ends after SECONDS (default: when killed). Keys are waited for on a key
// pump over an idle pipe, as on a terminal; with --stream, on standard input
// as when it is no terminal (its end ends the probe).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "keys/keycodes.h"
#include "keys/keypump.h"
#include "keys/keyqueue.h"
#include "midi/midi_input.h"
#include "sys/clock.h"

namespace {

std::string line(const platform::TimedKey &k, const platform::MidiInput &input) {
    const bool press = k.event == platform::KeyEvent::Press;
    const std::string ch = std::to_string(k.channel);
    switch (k.code) {
    case kod::kMidiNuta:
        return (press ? "note-on " : "note-off ") + ch + " " + std::to_string(k.note) + " " +
               std::to_string(k.velocity);
    case kod::kMidiPedal:
        return "pedal " + ch + (press ? " down " : " up ") + std::to_string(k.velocity);
    case kod::kMidiKoniecNut:
        return "notes-off " + ch;
    case kod::kMidiKoniecDzwiekow:
        return "sounds-off " + ch;
    default: {
        std::string s = "sources";
        const char *sep = " ";
        for (const std::string &name : input.sources()) {
            s += sep + name;
            sep = ", ";
        }
        return s;
    }
    }
}

} // namespace

int main(int argc, char **argv) {
    int arg = 1;
    const bool stream = argc > arg && std::strcmp(argv[arg], "--stream") == 0;
    arg += stream;
    const bool times = argc > arg && std::strcmp(argv[arg], "--times") == 0;
    arg += times;
    const double seconds = argc > arg ? std::atof(argv[arg]) : -1;

    std::string warning;
    const platform::MidiChoice choice = platform::midiFromEnvironment(warning);
    if (!warning.empty())
        std::fprintf(stderr, "%s\n", warning.c_str());
    // Standard input read as the program reads it when it is no terminal.
    std::ios::sync_with_stdio(false);
    int idle[2] = {-1, -1};
    std::unique_ptr<platform::KeyPump> pump;
    if (!stream && ::pipe(idle) == 0) {
        pump = std::make_unique<platform::KeyPump>(idle[0], "", std::vector<std::pair<int, int>>{});
        platform::attachKeys(pump.get(), {});
    }
    // It listens from the start, as a mode that plays does while it runs.
    platform::listenMidi(true);
    std::unique_ptr<platform::MidiInput> input = platform::openMidiKeys(choice);
    if (input)
        std::printf("backend %s\n", input->backend());
    std::fflush(stdout);
    const std::int64_t until =
        seconds < 0 ? -1 : platform::nowMs() + static_cast<std::int64_t>(seconds * 1000);
    while (std::optional<platform::TimedKey> k = platform::readKeyEvent(until)) {
        if (!kod::CzyMidi(k->code)) {
            if (stream && k->code == kod::kEsc)
                break; // standard input ended
            continue;
        }
        std::string said = line(*k, *input);
        if (times && k->code != kod::kMidiZrodla)
            said += " @" + std::to_string(k->timeMs);
        std::printf("%s\n", said.c_str());
        std::fflush(stdout);
    }
    input.reset();
    platform::attachKeys(nullptr, {});
    return 0;
}
