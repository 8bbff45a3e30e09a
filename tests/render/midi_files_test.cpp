// Songs as MIDI files through the render tool, run as a user runs it: a song
// written as a MIDI file and read back by another library (Debian's
// python3-mido), MIDI files made into songs on a bank, and what cannot be
// placed.
#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>

#include "formats/midifile.h"
#include "formats/songfile.h"
#include "render/midi_bank.h"
#include "support/midi_bytes.h"

namespace {

using namespace render_tool;

using namespace testing_support::midi_bytes;

// --- Making songs of MIDI files ------------------------------------------------------------

struct Note {
    std::string sound;
    int pause, held, velocity;
};

struct ImportCase {
    const char *what;
    std::string file;
    std::vector<Note> notes;
    std::vector<ZmianaPedalu> pedal;
};

std::vector<ImportCase> importCases() {
    std::vector<ImportCase> c;
    // 96 ticks a quarter at 120 a minute: 96 ticks are 500 ms. The second
    // note off is a note on of velocity 0 in running status; the last pause
    // runs to the end of the file.
    c.push_back({"format 0, running status, velocity 0 as note off",
                 midiFile(0, 96,
                          {track(trackName("Jeden") + ev(0, {0x90, 60, 100}) + ev(48, {62, 80}) +
                                 ev(48, {60, 0}) + ev(48, {62, 0}))}),
                 {{"c4.wav", 250, 500, 100}, {"d4.wav", 500, 500, 80}},
                 {}});
    // The tempo halves at tick 96 in the first track: the second track's
    // later notes are timed by it; program 19 is the organ; a SysEx on the way.
    c.push_back({"format 1, tempo change mid-file, program change, SysEx",
                 midiFile(1, 96,
                          {track(trackName("Dwa") + tempo(96, 1000000)),
                           track(ev(0, {0x90, 60, 90}) + ev(96, {0x80, 60, 0}) +
                                 std::string("\x00\xF0\x03\x7E\x7F\xF7", 6) + ev(0, {0xC0, 19}) +
                                 ev(0, {0x90, 60, 70}) + ev(96, {0x80, 60, 0})),
                           track(ev(96, {0x99, 36, 127}) + ev(48, {0x89, 36, 0}))}),
                 {{"c4.wav", 500, 500, 90}, {"org.wav", 0, 1000, 70}, {"kick.wav", 1000, 500, 127}},
                 {}});
    // Overlapping strikes of one key: note offs end them first in first out.
    c.push_back({"overlapping notes of one pitch",
                 midiFile(1, 500,
                          {track(ev(0, {0x90, 64, 50}) + ev(100, {0x90, 64, 60}) +
                                 ev(100, {0x80, 64, 0}) + ev(100, {0x80, 64, 0}))}),
                 {{"e4.wav", 100, 200, 50}, {"e4.wav", 200, 200, 60}},
                 {}});
    // Onsets 9999 ms apart: no pause may be 9999, which ends a song.
    c.push_back({"onsets 9999 ms apart",
                 midiFile(0, 500,
                          {track(ev(0, {0x90, 60, 1}) + ev(9999, {0x90, 62, 2}) +
                                 ev(9999, {0x90, 64, 3}) + ev(9999, {0xB0, 123, 0}))}),
                 {{"c4.wav", 9998, 9999 * 3, 1},
                  {"d4.wav", 10000, 9999 * 2, 2},
                  {"e4.wav", 10000, 9999, 3}},
                 {}});
    // One pedal in a song: down while any channel's is, from the first note.
    c.push_back({"the pedal of two channels, from the first note",
                 midiFile(1, 500,
                          {track(ev(0, {0xB0, 64, 127}) + ev(50, {0x90, 60, 100}) +
                                 ev(50, {0xB1, 64, 100}) + ev(50, {0xB0, 64, 0}) +
                                 ev(100, {0xB1, 64, 10}) + ev(0, {0x80, 60, 0}))}),
                 {{"c4.wav", 200, 200, 100}},
                 {{0, true}, {200, false}}});
    return c;
}

TEST(RenderMidiImport, FilesBecomeSongsOnTheBank) {
    for (const ImportCase &c : importCases()) {
        SCOPED_TRACE(c.what);
        TempDir d;
        bankDir(d);
        d.write("in.mid", c.file);
        Result r = runTool(d.path(), {"--year", "1999", "in.mid", "out.tsf"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Utwor u = readSong(d.path() / "out.tsf");
        EXPECT_EQ(u.rok, 1999);
        ASSERT_EQ(u.dzwieki.size(), c.notes.size());
        ASSERT_EQ(u.dotyk.nuty.size(), c.notes.size());
        for (std::size_t i = 0; i < c.notes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(u.dzwieki[i], c.notes[i].sound);
            EXPECT_EQ(u.pauzy[i], c.notes[i].pause);
            EXPECT_EQ(u.dotyk.nuty[i].trzymana, c.notes[i].held);
            EXPECT_EQ(u.dotyk.nuty[i].predkosc, c.notes[i].velocity);
        }
        EXPECT_EQ(u.dotyk.pedal, c.pedal);
    }
}

TEST(RenderMidiImport, TitleFromTheFirstTrackName) {
    const struct {
        std::string name, want; // want: code page 852, spaces as the reader gives them
    } cases[] = {
        {"Wlazł kotek", "Wlaz\x88 kotek"},
        {"Gwiazda ★\tnocą", "Gwiazda ? noc\xA5"}, // no star in code page 852; a tab is a space
        {"", "bez nazwy"},                        // the file's own name
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        bankDir(d);
        d.write("bez nazwy.mid",
                midiFile(0, 500, {track(trackName(c.name) + ev(0, {0x90, 60, 100}))}));
        Result r = runTool(d.path(), {"bez nazwy.mid", "out.tsf"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readSong(d.path() / "out.tsf").tytul, c.want);
        // Written as titles are: one field, its spaces as underscores.
        EXPECT_EQ(d.read("out.tsf").find(' '), std::string(c.want).size());
    }
}

// --- A song written as a MIDI file, read by another library -------------------------

// Debian's python3-mido (tools/install-deps) reads the file and prints its
// notes, paired first in first out, its pedal changes and its length.
const char kMido[] = R"(import sys, mido
m = mido.MidiFile(sys.argv[1])
print('file', m.type, len(m.tracks), m.tracks[0].name.encode('latin-1').hex(), round(m.length * 1000))
t, program, sounding, notes = 0.0, [0] * 16, {}, []
for msg in m:
    t += msg.time
    if msg.type == 'program_change':
        program[msg.channel] = msg.program
    elif msg.type == 'control_change' and msg.control == 64:
        print('pedal', round(t * 1000), msg.channel, msg.value)
    elif msg.type == 'note_on' and msg.velocity > 0:
        notes.append([t, 0.0, msg.note, msg.velocity, msg.channel, program[msg.channel]])
        sounding.setdefault((msg.channel, msg.note), []).append(notes[-1])
    elif msg.type in ('note_on', 'note_off') and sounding.get((msg.channel, msg.note)):
        n = sounding[(msg.channel, msg.note)].pop(0)
        n[1] = t - n[0]
for n in sorted(notes, key=lambda n: (round(n[0] * 1000), n[4])):
    print('note', round(n[0] * 1000), round(n[1] * 1000), *n[2:])
)";

std::string hex(const std::string &s) {
    std::string h;
    for (unsigned char c : s)
        h += "0123456789abcdef"[c >> 4], h += "0123456789abcdef"[c & 15];
    return h;
}

TEST(RenderMidiExport, AnotherLibraryReadsTheSong) {
    TempDir d;
    bankDir(d);
    // Lengths and velocities kept for some notes only; the pedal down from
    // 100 ms to 400 ms; the song ends 500 ms after its last note.
    d.write("s.tsf", "Próba_pieśni 2026 6 c4.wav 0 kick.wav 150 org.wav 0 d4.wav 200 "
                     "d4.wav 100 e4.wav 500 @dotyk 1 6 300 90 ? - 120 40 ? 64 80 - ? - "
                     "2 100 1 400 0 ");
    Result r = runTool(d.path(), {"s.tsf", "s.mid"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto ran =
        testing_support::runHere({"/usr/bin/python3", "-c", kMido, (d.path() / "s.mid").string()});
    ASSERT_EQ(ran.status, 0) << ran.err << "(is python3-mido installed? tools/install-deps)";
    // onset, length, note, velocity, channel, program. The kit on channel 10
    // (9 from 0); the organ takes the next channel. A length the song does
    // not keep is its sound's, cut at the next start of that sound; a
    // velocity it does not keep is 127, as loud as playback plays it.
    const std::string want = "file 1 4 " + hex("Próba pieśni") +
                             " 950\n"
                             "pedal 100 0 127\npedal 100 1 127\npedal 100 9 127\n"
                             "pedal 400 0 0\npedal 400 1 0\npedal 400 9 0\n"
                             "note 0 300 60 90 0 0\n"
                             "note 0 90 36 127 9 0\n"
                             "note 150 200 62 64 0 0\n"
                             "note 150 120 60 40 1 19\n"
                             "note 350 80 62 127 0 0\n"
                             "note 450 120 64 127 0 0\n";
    EXPECT_EQ(ran.out, want);
}

// Made whole before they are written: to standard output as to a file.
TEST(RenderMidiExport, StandardOutputTakesTheSameBytes) {
    TempDir d;
    bankDir(d);
    d.write("s.tsf", "T 2026 2 c4.wav 100 kick.wav 200 ");
    ASSERT_EQ(runTool(d.path(), {"s.tsf", "s.mid"}).status, 0);
    Result r = runTool(d.path(), {"--format", "mid", "s.tsf", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, d.read("s.mid"));
    d.write("in.mid", r.out);
    r = runTool(d.path(), {"--year", "2026", "--format", "tsf", "in.mid", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "T 2026 2 c4.wav 100 kick.wav 200 @dotyk 1 2 100 127 90 127 0 ");
}

// --- What cannot be placed, and the other failures --------------------------------------

struct Failure {
    const char *what;
    std::map<std::string, std::string> files; // beside the bank and its sounds
    std::vector<std::string> args;
    int status;
    std::vector<std::string> said; // in the one line on standard error
    bool written;                  // out.* exists afterwards
};

// Seventeen instruments, each with a sound sN.wav: the 16th (I15) has a
// program of its own, the 17th (I16) shares the first one's and its channel.
std::map<std::string, std::string> seventeenInstruments() {
    std::map<std::string, std::string> files;
    std::string bank, song = "T 2026 17 ";
    for (int i = 0; i < 17; ++i) {
        const std::string n = std::to_string(i);
        bank += "instrument I" + n + " " + std::to_string(i == 16 ? 40 : i + 40) + " bez\n";
        bank += "dzwiek s" + n + ".wav 60 I" + n + " -\n";
        song += "s" + n + ".wav 10 ";
        files["s" + n + ".wav"] = "";
    }
    files["Bank.tdf"] = bank;
    files["s.tsf"] = song;
    return files;
}

std::vector<Failure> failures() {
    const std::string unknown = midiFile(0, 500,
                                         {track(ev(0, {0x90, 61, 100}) + ev(0, {0x90, 61, 100}) +
                                                ev(0, {0x99, 35, 100}) + ev(0, {0x90, 60, 100}))});
    const std::string good = midiFile(0, 500, {track(ev(0, {0x90, 60, 100}))});
    return {
        {"a sound of the song with no note",
         {{"s.tsf", "T 2026 3 c4.wav 100 x.wav 100 y.wav 100 "}},
         {"s.tsf", "out.mid"},
         1,
         {"s.tsf: dźwięki utworu bez nuty w Bank.tdf (2): x.wav, y.wav;",
          "dzwiek PLIK NUTA INSTRUMENT -", "brzdekomat-render --measure", "nic nie zapisano",
          "--skip"},
         false},
        {"the same, skipped",
         {{"s.tsf", "T 2026 3 c4.wav 100 x.wav 100 y.wav 100 "}},
         {"--skip", "s.tsf", "out.mid"},
         3,
         {"x.wav, y.wav", "pominięto nut: 2"},
         true},
        {"more than 15 pitched instruments of different programs",
         seventeenInstruments(),
         {"s.tsf", "out.mid"},
         1,
         {"s.tsf: instrumenty bez kanału MIDI (1): I15;", "nic nie zapisano"},
         false},
        {"MIDI notes no sound plays",
         {{"in.mid", unknown}},
         {"in.mid", "out.tsf"},
         1,
         {"in.mid: nuty bez dźwięku w Bank.tdf (3): Fortepian: C#4 (61) ×2; Bebny: B1 (35);",
          "--skip"},
         false},
        {"the same, skipped",
         {{"in.mid", unknown}},
         {"--skip", "in.mid", "out.tsf"},
         3,
         {"pominięto nut: 3"},
         true},
        {"not a MIDI file",
         {{"in.mid", "T 2026 0 "}},
         {"in.mid", "out.tsf"},
         1,
         {"in.mid: to nie jest plik MIDI"},
         false},
        {"a MIDI file cut short",
         {{"in.mid", good.substr(0, good.size() - 3)}},
         {"in.mid", "out.tsf"},
         1,
         {"in.mid: bajt 27, ścieżka 1: plik się urywa"},
         false},
        {"no bank",
         {{"Bank.tdf", ""}, {"in.mid", good}},
         {"in.mid", "out.tsf"},
         1,
         {"Bank.tdf: nie można odczytać banku: ", "brzdekomat-render --measure"},
         false},
        {"a song as its own output",
         {{"in.mid", good}},
         {"--format", "tsf", "in.mid", "in.mid"},
         1,
         {"in.mid: to plik wejściowy; nie zostanie nadpisany"},
         false},
    };
}

TEST(RenderMidiFailures, SaidOnceWithWhatToDo) {
    for (const Failure &f : failures()) {
        SCOPED_TRACE(f.what);
        TempDir d;
        bankDir(d);
        for (const auto &[name, content] : f.files) {
            if (name == "Bank.tdf" && content.empty())
                fs::remove(d.path() / name);
            else if (content.empty())
                writeSound(d, name, {1, ramp(480, 1, 100, 1)}, kRate);
            else
                d.write(name, content);
        }
        Result r = runTool(d.path(), f.args);
        EXPECT_EQ(r.status, f.status) << r.err;
        EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const std::string &s : f.said)
            EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
        const bool written = fs::exists(d.path() / "out.mid") || fs::exists(d.path() / "out.tsf");
        EXPECT_EQ(written, f.written);
    }
}

} // namespace
