// Standard MIDI Files: files built here byte by byte read into notes, broken
// ones refused with where and what, and the writer's files read back by this
// reader and by a MIDI library written elsewhere (Debian's python3-mido).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "formats/midifile.h"
#include "support/e2e.h"
#include "support/midi_bytes.h"
#include "support/process.h"

namespace {

using namespace testing_support::midi_bytes;

// ASSERT on the sizes returns from this helper before the loop can index past the shorter vector.
// Times use EXPECT_DOUBLE_EQ, so computed times must match to within a few units in the last
// place, not merely to the millisecond.
void expectNotes(const std::vector<NutaMidi> &got, const std::vector<NutaMidi> &want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("note " + std::to_string(i));
        EXPECT_DOUBLE_EQ(got[i].poczatekMs, want[i].poczatekMs);
        EXPECT_DOUBLE_EQ(got[i].dlugoscMs, want[i].dlugoscMs);
        EXPECT_EQ(got[i].wysokosc, want[i].wysokosc);
        EXPECT_EQ(got[i].sila, want[i].sila);
        EXPECT_EQ(got[i].kanal, want[i].kanal);
        EXPECT_EQ(got[i].program, want[i].program);
    }
}

void expectPedal(const std::vector<PedalMidi> &got, const std::vector<PedalMidi> &want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].czasMs, want[i].czasMs);
        EXPECT_EQ(got[i].kanal, want[i].kanal);
        EXPECT_EQ(got[i].wartosc, want[i].wartosc);
    }
}

// One file the reader must accept: its description, its bytes, and the notes, sustain-pedal events
// and first-track name expected. Pedal and name default to empty, so a case that omits them
// expects none.
struct Dobry {
    const char *co;
    std::string bajty;
    std::vector<NutaMidi> nuty;
    std::vector<PedalMidi> pedal = {};
    std::string nazwa = {};
};

// At the default tempo of 500000 microseconds a quarter, 480 ticks a quarter make a tick 500/480
// ms. In the first case the note held 480 ticks lasts 500 ms, and the next, held 240, lasts 250.
// In the format-1 case, ticks 0 to 192 run at 1 s a quarter and later ticks at 0.25 s. Note 67
// (ticks 96 to 288) therefore lasts 1000 + 250 ms, and note 48 (0 to 384) lasts 2000 + 500. Notes
// come back sorted by start, so channel 2's note is first.
std::vector<Dobry> dobre() {
    return {
        {"format 0, named, 480 ticks a quarter at the default 120 a minute",
         header(0, 1, 480) +
             track(meta(0, 0x03, "Piosenka") + ev(0, {0x90, 60, 100}) + ev(480, {0x80, 60, 0}) +
                   ev(0, {0x90, 64, 80}) + ev(240, {0x80, 64, 64})),
         {{0, 500, 60, 100, 0, 0}, {500, 250, 64, 80, 0, 0}},
         {},
         "Piosenka"},
        {"format 1: the first track's tempo map and name, the others merged by time",
         header(1, 3, 96) +
             track(meta(0, 0x03, "Tytu\xc5\x82") + tempo(0, 1000000) + tempo(192, 250000)) +
             track(meta(0, 0x03, "Skrzypce") + ev(0, {0xC1, 5}) + ev(96, {0x91, 67, 90}) +
                   ev(192, {0x81, 67, 0})) +
             track(ev(0, {0x92, 48, 70}) + ev(384, {0x82, 48, 0})),
         {{0, 2500, 48, 70, 2, 0}, {1000, 1250, 67, 90, 1, 5}},
         {},
         "Tytu\xc5\x82"},
        {"a tempo change in a later track times the notes of all",
         header(1, 2, 480) + track(ev(0, {0x90, 60, 100}) + ev(960, {0x80, 60, 0})) +
             track(tempo(480, 1000000)),
         {{0, 1500, 60, 100, 0, 0}}},
        {"running status, over a meta event too, and note on with velocity 0 as note off",
         header(0, 1, 480) +
             track(ev(0, {0x90, 60, 100}) + ev(0, {64, 90}) + meta(240, 0x01, "x") +
                   ev(0, {67, 80}) + ev(240, {60, 0}) + ev(0, {64, 0}) + ev(240, {67, 0})),
         {{0, 500, 60, 100, 0, 0}, {0, 500, 64, 90, 0, 0}, {250, 500, 67, 80, 0, 0}}},
        {"one pitch struck again before its release: first in, first out",
         header(0, 1, 96) + track(ev(0, {0x90, 60, 10}) + ev(96, {0x90, 60, 20}) +
                                  ev(96, {0x90, 60, 0}) + ev(96, {0x80, 60, 0})),
         {{0, 1000, 60, 10, 0, 0}, {500, 1000, 60, 20, 0, 0}}},
        {"SysEx in both forms skipped",
         header(0, 1, 96) +
             track(ev(0, {0xF0, 5, 0x7E, 0x7F, 9, 1, 0xF7}) + ev(0, {0x90, 60, 100}) +
                   ev(96, {0xF7, 2, 0xF3, 1}) + ev(0, {0xF0, 2, 0x43, 0x12}) +
                   ev(0, {0xF7, 1, 0xF7}) + ev(96, {0x80, 60, 0})),
         {{0, 1000, 60, 100, 0, 0}}},
        {"SMPTE division, 25 frames of 40 ticks: a tick is 1 ms, tempo events ignored",
         header(0, 1, 0xE728) +
             track(tempo(0, 1000000) + ev(1000, {0x99, 36, 127}) + ev(500, {0x89, 36, 0})),
         {{1000, 500, 36, 127, 9, 0}}},
        {"SMPTE division at 29.97 frames a second, 80 ticks a frame",
         header(0, 1, 0xE350) + track(ev(2400, {0x90, 60, 1}) + ev(2400, {0x80, 60, 0})),
         {{1001, 1001, 60, 1, 0, 0}}},
        {"the sustain pedal kept, other controllers not; programs per channel",
         header(0, 1, 480) +
             track(ev(0, {0xB0, 64, 127}) + ev(0, {0xB0, 7, 100}) + ev(0, {0xC0, 4}) +
                   ev(0, {0x90, 50, 60}) + ev(240, {0xB3, 64, 90}) + ev(0, {0xC0, 0}) +
                   ev(0, {0x90, 52, 61}) + ev(240, {0xB0, 64, 0}) + ev(0, {0x80, 50, 0}) +
                   ev(0, {0x80, 52, 0})),
         {{0, 500, 50, 60, 0, 4}, {250, 250, 52, 61, 0, 0}},
         {{0, 0, 127}, {250, 3, 90}, {500, 0, 0}}},
        {"a note never released lasts to where the last track ends",
         header(1, 2, 480) + track(ev(0, {0x90, 60, 100}), 480) + track("", 960),
         {{0, 1000, 60, 100, 0, 0}}},
        {"exact thirds: 3 ticks a quarter at a second a quarter",
         header(0, 1, 3) + track(tempo(0, 1000000) + ev(1, {0x90, 60, 100}) + ev(1, {0x80, 60, 0})),
         {{1000.0 / 3, 1000.0 / 3, 60, 100, 0, 0}}},
        {"chunks of other kinds skipped, a longer header read past, no End of Track taken",
         chunk("MThd", be(0, 2) + be(1, 2) + be(96, 2) + "xx") + chunk("XFIH", "abc") +
             chunk("MTrk", ev(0, {0x90, 60, 100}) + ev(96, {0x80, 60, 0})),
         {{0, 500, 60, 100, 0, 0}}},
    };
}

// Each file is read into a fresh Midi, so nothing carries over from the previous case.
TEST(MidiFileRead, ReadsFilesOfEveryKind) {
    for (const Dobry &d : dobre()) {
        SCOPED_TRACE(d.co);
        Midi m;
        BladMidi blad;
        ASSERT_TRUE(CzytajMidi(d.bajty, m, blad)) << OpisBleduMidi(blad);
        expectNotes(m.nuty, d.nuty);
        expectPedal(m.pedal, d.pedal);
        EXPECT_EQ(m.nazwa, d.nazwa);
    }
}

// One file the reader must refuse, with the error code, the byte offset and the track number
// expected. Tracks count from 1, and 0 stands for the header.
struct Zly {
    const char *co;
    std::string bajty;
    KodMidi kod;
    std::size_t bajt;
    int sciezka;
};

// Two 4-byte events: a note on, and 96 ticks later its note off.
const std::string kNuta = ev(0, {0x90, 60, 100}) + ev(96, {0x80, 60, 0});

// The header is 14 bytes and a track's events begin 8 bytes after its chunk start. So in a
// one-track file the first event is at byte 22, the format field at 8, the track count at 10 and
// the division at 12. In the case with fewer tracks, 14 + 12 + 20 is the end of the two tracks
// present, where the third should begin. A track length of 6 puts the track's end at 28, so the
// event starting at 26 crosses it. A length of 4 ends the track exactly at 26, so the next event's
// bytes are read there as a chunk header.
std::vector<Zly> zle() {
    const std::string dobry = header(1, 2, 96) + track(tempo(0, 600000)) + track(kNuta);
    return {
        {"empty", "", KodMidi::NieMidi, 0, 0},
        {"a WAV file", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), KodMidi::NieMidi, 0, 0},
        {"cut in the second track", dobry.substr(0, dobry.size() - 5), KodMidi::Uciety,
         dobry.size() - 5, 2},
        {"cut in the header", dobry.substr(0, 11), KodMidi::Uciety, 11, 0},
        {"fewer tracks than the header says", header(1, 3, 96) + track("") + track(kNuta),
         KodMidi::BrakSciezki, 14 + 12 + 20, 3},
        {"a track's length past the end of the file, its events whole",
         header(0, 1, 96) + "MTrk" + be(1000, 4) + kNuta + meta(0, 0x2F, ""),
         KodMidi::DlugoscZaKoncem, 18, 1},
        {"a track's length shorter than its events",
         header(0, 1, 96) + "MTrk" + be(6, 4) + kNuta + meta(0, 0x2F, ""), KodMidi::PozaSciezka, 26,
         1},
        {"a track's length that ends between its events",
         header(1, 2, 96) + "MTrk" + be(4, 4) + kNuta + meta(0, 0x2F, "") + track(kNuta),
         KodMidi::NieSciezka, 26, 2},
        {"format 2", header(2, 1, 96) + track(kNuta), KodMidi::Format2, 8, 0},
        {"format 7", header(7, 1, 96) + track(kNuta), KodMidi::NieznanyFormat, 8, 0},
        {"no tracks", header(1, 0, 96), KodMidi::ZlyNaglowek, 10, 0},
        {"a header of 4 bytes", chunk("MThd", be(0, 2) + be(1, 2)) + track(kNuta),
         KodMidi::ZlyNaglowek, 4, 0},
        {"no ticks a quarter", header(0, 1, 0) + track(kNuta), KodMidi::ZlyPodzial, 12, 0},
        {"23 frames a second", header(0, 1, 0xE928) + track(kNuta), KodMidi::ZlyPodzial, 12, 0},
        {"a data byte first in a track", header(0, 1, 96) + track(ev(0, {60, 100})),
         KodMidi::BrakStatusu, 23, 1},
        {"a delta-time of 5 bytes",
         header(0, 1, 96) + track("\x81\x80\x80\x80" + ev(0, {0x90, 60, 100})),
         KodMidi::DlugaLiczba, 22, 1},
        {"a status byte inside a note", header(0, 1, 96) + track(ev(0, {0x90, 60, 0x90})),
         KodMidi::StatusZamiastDanych, 25, 1},
        {"a status byte no file holds", header(0, 1, 96) + track(ev(0, {0xF4, 1})),
         KodMidi::ZlyStatus, 23, 1},
        {"a tempo of 2 bytes", header(0, 1, 96) + track(meta(0, 0x51, "\x07\xA1")),
         KodMidi::ZleTempo, 22, 1},
        {"a meta event longer than its track",
         header(0, 1, 96) + chunk("MTrk", meta(0, 0x03, "abcdef").substr(0, 6)),
         KodMidi::PozaSciezka, 22, 1},
    };
}

// The name is set beforehand: a refused file must leave the Midi untouched.
TEST(MidiFileRead, RefusesBrokenFilesSayingWhereAndWhat) {
    for (const Zly &z : zle()) {
        SCOPED_TRACE(z.co);
        Midi m;
        m.nazwa = "kept";
        BladMidi blad;
        ASSERT_FALSE(CzytajMidi(z.bajty, m, blad));
        EXPECT_EQ(blad.kod, z.kod) << OpisBleduMidi(blad);
        EXPECT_EQ(blad.bajt, z.bajt);
        EXPECT_EQ(blad.sciezka, z.sciezka);
        EXPECT_EQ(m.nazwa, "kept") << "nothing read is given back";
    }
}

// Cut anywhere, a file is refused as cut (or as no MIDI file, before its
// first 4 bytes) at the byte where it ends, and never read past it.
TEST(MidiFileRead, EveryCutIsRefusedAtItsEnd) {
    // The header is 14 bytes, and the first track is 24 (a 5-byte name, a 7-byte tempo, the end
    // and the chunk header), so tracks begin at bytes 14 and 38.
    const std::string plik = header(1, 2, 96) + track(meta(0, 0x03, "T") + tempo(0, 600000)) +
                             track(ev(0, {0xF0, 2, 1, 0xF7}) + kNuta);
    Midi m;
    BladMidi blad;
    ASSERT_TRUE(CzytajMidi(plik, m, blad));
    // Each prefix is cut, from 0 bytes to one short of the whole file.
    for (std::size_t n = 0; n < plik.size(); ++n) {
        SCOPED_TRACE(n);
        // A copy of its own, so that a read past it is one past an allocation.
        const std::string ciety = plik.substr(0, n);
        ASSERT_FALSE(CzytajMidi(ciety, m, blad));
        // Fewer than 4 bytes cannot hold the header's chunk id, so those cuts are reported as not
        // MIDI.
        if (n < 4) {
            EXPECT_EQ(blad.kod, KodMidi::NieMidi);
        } else if (blad.kod == KodMidi::Uciety) {
            EXPECT_EQ(blad.bajt, n);
        } else {
            // Cut where a track would begin: after the header or the first track.
            EXPECT_EQ(blad.kod, KodMidi::BrakSciezki) << OpisBleduMidi(blad);
            EXPECT_EQ(blad.bajt, n);
            // Only a cut exactly where a chunk would start reads as a missing track rather than a
            // cut.
            EXPECT_TRUE(n == 14 || n == 38);
        }
    }
}

// The loop covers the codes whose values lie from NieMidi to NieSciezka; a code outside that range
// goes unchecked.
TEST(MidiFileRead, EveryFailureHasAMessageOfItsOwnThatSaysWhere) {
    std::vector<std::string> opisy;
    for (int k = static_cast<int>(KodMidi::NieMidi); k <= static_cast<int>(KodMidi::NieSciezka);
         ++k) {
        // The fields in order are the code, the byte 1234 and track 2, so each message can show
        // where the error lies.
        const std::string opis = OpisBleduMidi({static_cast<KodMidi>(k), 1234, 2});
        for (const std::string &inny : opisy)
            EXPECT_NE(opis, inny);
        opisy.push_back(opis);
    }
    EXPECT_EQ(opisy[static_cast<int>(KodMidi::Uciety)].rfind("bajt 1234, ścieżka 2: ", 0), 0u);
    // With track 0, the header, the message gives only the byte.
    EXPECT_EQ(OpisBleduMidi({KodMidi::ZlyPodzial, 12, 0}).rfind("bajt 12: ", 0), 0u);
    EXPECT_EQ(opisy[0].find("bajt"), std::string::npos) << "no place for a file not MIDI";
}

// --- The writer --------------------------------------------------------

// Notes that exercise the writer: overlapping strikes of one pitch, a
// program changed mid-song, drums, a note of no length, times between
// milliseconds, and a wait longer than a delta-time holds.
std::vector<NutaMidi> nutyDoZapisu() {
    // Fields in order are start, length, pitch, velocity, channel and program. The last note
    // starts at 300000000 ms. At one tick a millisecond, that is more ticks than the largest value
    // a 4-byte delta-time can hold (0x0FFFFFFF), so the writer must split the wait.
    return {
        {0, 500, 60, 100, 0, 0},   {0, 250, 64, 90, 0, 0},     {250, 600, 60, 80, 0, 0},
        {900, 100.4, 67, 1, 0, 4}, {1000.6, 0, 72, 127, 0, 4}, {10, 50, 36, 110, 9, 0},
        {20, 30, 42, 70, 9, 0},    {400, 700, 48, 64, 3, 33},  {300000000, 1000, 62, 50, 3, 33},
    };
}
// The pedal events carry time, channel and value, on channels 0 and 3.
const std::vector<PedalMidi> kPedal = {{0, 0, 127}, {870, 0, 0}, {880, 0, 100}, {1200, 3, 64}};

// What a reader gets back: times on whole milliseconds.
std::vector<NutaMidi> zaokraglone(std::vector<NutaMidi> nuty) {
    // The end is rounded before the start, so the length is the difference of rounded ends. For
    // example, {900, 100.4} ends at 1000.4, which rounds to 1000, giving a length of 100. {1000.6,
    // 0} starts and ends at 1001, giving a length of 0.
    for (NutaMidi &n : nuty) {
        const double koniec = std::round(n.poczatekMs + n.dlugoscMs);
        n.poczatekMs = std::round(n.poczatekMs);
        n.dlugoscMs = koniec - n.poczatekMs;
    }
    // The sort is stable, so notes with equal starts, such as the two at 0, keep their input
    // order, as the readers give them.
    std::stable_sort(nuty.begin(), nuty.end(), [](const NutaMidi &a, const NutaMidi &b) {
        return a.poczatekMs < b.poczatekMs;
    });
    return nuty;
}

TEST(MidiFileWrite, WritesFormat1ATickAMillisecondWithATempoTrack) {
    // The title is passed as a byte string and must come back as the UTF-8 text in tytul.
    const std::string bajty = BajtyMidi("Wlaz\x88 kotek", nutyDoZapisu(), kPedal);
    // Format 1, a track for the tempo and one for each of channels 0, 3 and 9,
    // 500 ticks a quarter.
    EXPECT_EQ(bajty.substr(0, 14), header(1, 4, 500));
    // The first track: the title in UTF-8, then 120 beats a minute.
    const std::string tytul = reinterpret_cast<const char *>(u8"Wlazł kotek");
    // The expected size is the chunk header (8), the title meta's 4 bytes before the text, the
    // text, the 7-byte tempo meta and the 4-byte end of track.
    EXPECT_EQ(bajty.substr(14, 8 + 4 + tytul.size() + 7 + 4),
              track(meta(0, 0x03, tytul) + tempo(0, 500000)));
    Midi m;
    BladMidi blad;
    ASSERT_TRUE(CzytajMidi(bajty, m, blad)) << OpisBleduMidi(blad);
    expectNotes(m.nuty, zaokraglone(nutyDoZapisu()));
    expectPedal(m.pedal, {{0, 0, 127}, {870, 0, 0}, {880, 0, 100}, {1200, 3, 64}});
    EXPECT_EQ(m.nazwa, tytul);
}

// A song's end is where its last pause ends: the first track ends there,
// unless a later event ends the file.
TEST(MidiFileWrite, TheEndGivenIsTheFilesEnd) {
    // Each case gives the end passed in, the note's length, and the file end expected. An end of 0
    // lies before the note's end at 300, so the file ends at 300. An end of 400.4 comes back as
    // whole milliseconds, 400.
    const struct {
        double koniec, nutaDo, chciany;
    } przypadki[] = {{950, 300, 950}, {0, 300, 300}, {400.4, 400, 400}, {20e6, 10, 20e6}};
    for (const auto &p : przypadki) {
        SCOPED_TRACE(p.koniec);
        Midi m;
        BladMidi blad;
        ASSERT_TRUE(
            CzytajMidi(BajtyMidi("", {{0, p.nutaDo, 60, 100, 0, 0}}, {}, p.koniec), m, blad));
        EXPECT_EQ(m.koniecMs, p.chciany);
        // The note keeps its own length whatever end is given.
        EXPECT_EQ(m.nuty.at(0).dlugoscMs, p.nutaDo);
    }
}

TEST(MidiFileWrite, ValuesOutOfRangeAreBroughtIn) {
    Midi m;
    BladMidi blad;
    // The note has a negative start and length, pitch 200, velocity 0, channel 20 and program -3.
    // The pedal event has a negative time and channel, and value 300.
    ASSERT_TRUE(CzytajMidi(BajtyMidi("", {{-5, -1, 200, 0, 20, -3}}, {{-1, -2, 300}}), m, blad));
    // Each value is clamped into its range, except velocity 0, which comes back as 1: a note on
    // with velocity 0 would read as a note off.
    expectNotes(m.nuty, {{0, 0, 127, 1, 15, 0}});
    expectPedal(m.pedal, {{0, 0, 127}});
}

// Debian's python3-mido (tools/install-deps) reads the file, pairs the notes
// first in first out and prints them; Debian's own python3, where it is.
const char kMido[] = R"(import sys, mido
m = mido.MidiFile(sys.argv[1])
print('file', m.type, m.ticks_per_beat, len(m.tracks), m.tracks[0].name.encode('latin-1').hex())
t, program, sounding, notes = 0.0, [0] * 16, {}, []
for msg in m:
    t += msg.time
    if msg.type == 'program_change':
        program[msg.channel] = msg.program
    elif msg.type == 'control_change' and msg.control == 64:
        print('pedal', round(t * 1000, 6), msg.channel, msg.value)
    elif msg.type == 'note_on' and msg.velocity > 0:
        notes.append([t, 0.0, msg.note, msg.velocity, msg.channel, program[msg.channel]])
        sounding.setdefault((msg.channel, msg.note), []).append(notes[-1])
    elif msg.type in ('note_on', 'note_off') and sounding.get((msg.channel, msg.note)):
        n = sounding[(msg.channel, msg.note)].pop(0)
        n[1] = t - n[0]
for n in notes:
    print('note', round(n[0] * 1000, 6), round(n[1] * 1000, 6), *n[2:])
)";

// This check depends on /usr/bin/python3 with mido installed; without them the run fails with a
// nonzero status.
TEST(MidiFileWrite, AnotherLibraryReadsTheSameNotes) {
    testing_support::TempDir dir;
    const std::string tytul = reinterpret_cast<const char *>(u8"Wlazł kotek");
    dir.write("song.mid", BajtyMidi("Wlaz\x88 kotek", nutyDoZapisu(), kPedal));
    const auto ran = testing_support::runHere(
        {"/usr/bin/python3", "-c", kMido, (dir.path() / "song.mid").string()});
    ASSERT_EQ(ran.status, 0) << ran.err << "(is python3-mido installed? tools/install-deps)";
    std::istringstream out(ran.out);
    std::string co, hex;
    int format = 0, podzial = 0, sciezki = 0;
    // The script's first line gives the file's format, ticks a quarter, track count and the first
    // track's name as hex bytes.
    out >> co >> format >> podzial >> sciezki >> hex;
    EXPECT_EQ(co, "file");
    EXPECT_EQ(format, 1);
    EXPECT_EQ(podzial, 500);
    EXPECT_EQ(sciezki, 4);
    std::string tytulHex;
    // Lowercase hex, two digits a byte, high half first, in the same form as the script's output.
    for (unsigned char c : tytul)
        tytulHex += "0123456789abcdef"[c >> 4], tytulHex += "0123456789abcdef"[c & 15];
    EXPECT_EQ(hex, tytulHex);
    std::vector<NutaMidi> nuty;
    std::vector<PedalMidi> pedal;
    while (out >> co) {
        if (co == "note") {
            NutaMidi n;
            out >> n.poczatekMs >> n.dlugoscMs >> n.wysokosc >> n.sila >> n.kanal >> n.program;
            nuty.push_back(n);
        } else {
            PedalMidi p;
            out >> p.czasMs >> p.kanal >> p.wartosc;
            pedal.push_back(p);
        }
    }
    // The script rounds times to 6 decimals of a millisecond from seconds summed as floats, so
    // times are compared within 1e-3 ms rather than exactly.
    const std::vector<NutaMidi> chciane = zaokraglone(nutyDoZapisu());
    ASSERT_EQ(nuty.size(), chciane.size()) << ran.out;
    for (std::size_t i = 0; i < nuty.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(nuty[i].poczatekMs, chciane[i].poczatekMs, 1e-3);
        EXPECT_NEAR(nuty[i].dlugoscMs, chciane[i].dlugoscMs, 1e-3);
        EXPECT_EQ(nuty[i].wysokosc, chciane[i].wysokosc);
        EXPECT_EQ(nuty[i].sila, chciane[i].sila);
        EXPECT_EQ(nuty[i].kanal, chciane[i].kanal);
        EXPECT_EQ(nuty[i].program, chciane[i].program);
    }
    // The pedal events must come back as written, since their times are already whole
    // milliseconds.
    ASSERT_EQ(pedal.size(), kPedal.size());
    for (std::size_t i = 0; i < pedal.size(); ++i) {
        EXPECT_NEAR(pedal[i].czasMs, kPedal[i].czasMs, 1e-3);
        EXPECT_EQ(pedal[i].kanal, kPedal[i].kanal);
        EXPECT_EQ(pedal[i].wartosc, kPedal[i].wartosc);
    }
}

} // namespace
