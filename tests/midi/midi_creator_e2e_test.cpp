// The melody creator recording a phrase played on a MIDI keyboard: the song
// it saves holds the notes, their pauses, and in its touch the lengths, the
// velocities and the pedal as they were played.
#include "formats/songfile.h"
#include "midi/midi_play_fixture.h"

using namespace midi_play;

namespace {

using MidiCreatorE2E = MidiPlay;

TEST_F(MidiCreatorE2E, APhrasePlayedIsSavedWithItsLengthsVelocitiesAndPedal) {
    Session s(dir.path(), env());
    ASSERT_NE(s.waitFor(kMenu), std::string::npos) << s.out();
    s.type("4\n");
    ASSERT_NE(s.waitFor("lub ESC aby wyjść z kreatora\n"), std::string::npos) << s.out();
    s.type("k");
    ASSERT_NE(s.waitFor("aby zacząć nagrywać...\n"), std::string::npos) << s.out();
    s.type("k");
    ASSERT_NE(s.waitFor(kScreenEnd), std::string::npos) << s.out();
    const std::vector<NutaMidi> notes = {nuta(0, 200, 60, 100), nuta(300, 150, 64, 70),
                                         nuta(600, 100, 67, 40), nuta(1200, 400, 72, 120)};
    const std::vector<PedalMidi> pedal = {midi_play::pedal(500, true),
                                          midi_play::pedal(1000, false)};
    const std::vector<Heard> played = play(s, "phrase", notes, pedal);
    EXPECT_NE(lastScreen(s.out()).find("Ilość dźwięków zagranych: 4/"), std::string::npos)
        << lastScreen(s.out());
    std::size_t from = s.out().size();
    s.type("\x1b");
    ASSERT_NE(s.waitFor("Podaj nazwę pliku do zapisania(Bez spacji): ", from), std::string::npos)
        << s.out().substr(from);
    s.type("fraza\n");
    ASSERT_NE(s.waitFor("Podaj nazwę utworu(bez spacji): ", from), std::string::npos);
    s.type("Fraza\n");
    ASSERT_NE(s.waitFor("Wpisz rok: ", from), std::string::npos);
    s.type("2026\n");
    ASSERT_NE(s.waitFor("Zapisano!\n", from), std::string::npos) << s.out().substr(from);
    s.type("k");
    ASSERT_NE(s.waitFor(kMenu, from), std::string::npos);
    s.type("0\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.err(), "");

    // As a witness beside the program heard them: the player's clock
    // counts the graph's cycles, and falls behind the wall clock on a busy
    // machine; and the program stamps each message as the witness does, in
    // the cycle it came in.
    const std::vector<HeardNote> heard = notesHeard(played);
    const std::vector<Heard> pedals = only(played, "pedal");
    ASSERT_EQ(heard.size(), notes.size());
    ASSERT_EQ(pedals.size(), pedal.size());
    Utwor song;
    std::string error;
    ASSERT_EQ(WczytajUtwor((dir.path() / "fraza.tsf").string(), song, error), Wczytanie::Ok)
        << error;
    EXPECT_EQ(song.pominietyDotyk, "");
    ASSERT_EQ(song.dzwieki.size(), notes.size());
    ASSERT_EQ(song.dotyk.nuty.size(), notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE("note " + std::to_string(i));
        EXPECT_EQ(song.dzwieki[i], file(notes[i].wysokosc));
        if (i + 1 < notes.size()) { // the last pause runs to Esc
            EXPECT_NEAR(song.pauzy[i], heard[i + 1].onMs - heard[i].onMs, kStampMs);
        }
        EXPECT_NEAR(song.dotyk.nuty[i].trzymana, heard[i].offMs - heard[i].onMs, kStampMs);
        EXPECT_EQ(song.dotyk.nuty[i].predkosc, notes[i].sila);
    }
    ASSERT_EQ(song.dotyk.pedal.size(), pedal.size());
    for (std::size_t i = 0; i < pedal.size(); ++i) {
        EXPECT_NEAR(song.dotyk.pedal[i].ms, pedals[i].atMs - heard[0].onMs, kStampMs);
        EXPECT_EQ(song.dotyk.pedal[i].wcisniety, pedal[i].wartosc >= 64);
    }
}

} // namespace
