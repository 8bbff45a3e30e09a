// Piano mode played from a MIDI keyboard: what is heard, when, how loud,
// how it ends, and what the screen says of the keyboards.
#include "midi/midi_play_fixture.h"

using namespace midi_play;

namespace {

using MidiPianoE2E = MidiPlay;

// Times are measured from the first onset heard, against the times a
// witness beside the program stamped the messages with: the player's clock
// counts the graph's cycles, not the wall clock, and on a busy machine the
// file's times were seen 300 ms off those the program stamped. A sound may
// land later by as long as the program's thread waited for a CPU meanwhile.
TEST_F(MidiPianoE2E, EachNoteSoundsAtItsTimeAndPitch) {
    Session s(dir.path(), env());
    watch(s);
    ASSERT_NE(enterPiano(s), std::string::npos) << s.out();
    const std::vector<NutaMidi> notes = {nuta(0, 150, 60, 100), nuta(330, 120, 64, 100),
                                         nuta(560, 150, 67, 100), nuta(900, 200, 72, 100),
                                         nuta(1290, 150, 62, 100)};
    const std::vector<HeardNote> played = notesHeard(play(s, "phrase", notes));
    // Where the stream's thread was given real-time priority, so was the MIDI
    // node's: on a busy core a node at normal priority is late to its cycles.
    if (const int realtime = realtimeThreads(s.pid()); realtime > 0) {
        EXPECT_EQ(realtime, 2) << "the output's and the MIDI input's";
    }
    leave(s);

    ASSERT_EQ(played.size(), notes.size());
    std::vector<float> out = recorder->stop();
    std::vector<double> heard = testing_support::onsets(out, kPulseRate);
    ASSERT_EQ(heard.size(), notes.size()) << ::testing::PrintToString(heard);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE("note " + std::to_string(i));
        EXPECT_NEAR(heard[i] - heard[0], played[i].onMs - played[0].onMs,
                    kSlackMs + late(played[i].onMs) + late(played[0].onMs));
        // Within a quarter tone: a wrong note is a semitone or more away.
        // The search's 1 Hz step and the window's bias on a lone steady
        // tone are well under that.
        const double want = hz(notes[i].wysokosc);
        EXPECT_NEAR(testing_support::dominantFrequency(out, kPulseRate, heard[i] + 20,
                                                       heard[i] + 110, 200, 600),
                    want, want * (std::pow(2.0, 1.0 / 24) - 1));
    }
}

// The gain is (velocity / 127)^2. The tone is steady and the path from the
// mixer to the recording is linear (floats), so the levels keep the gains'
// ratios: the windows lie wholly inside each note, whatever its landing
// (kSlackMs and the program's waits for a CPU), and the level of blocks of
// whole periods, their median, differs from the gain by a few hundredths of
// a dB (seen: 0.02 at most, down to velocity 1).
TEST_F(MidiPianoE2E, AHarderStrikeIsLouderAsTheVelocityCurveSays) {
    Session s(dir.path(), env());
    watch(s);
    ASSERT_NE(enterPiano(s), std::string::npos) << s.out();
    const std::vector<int> velocities = {127, 100, 64, 32, 1};
    std::vector<NutaMidi> notes;
    for (std::size_t i = 0; i < velocities.size(); ++i)
        notes.push_back(nuta(500.0 * i, 250, 60, velocities[i]));
    const std::vector<HeardNote> played = notesHeard(play(s, "velocities", notes));
    leave(s);

    ASSERT_EQ(played.size(), notes.size());
    std::vector<float> out = recorder->stop();
    std::vector<double> heard = testing_support::onsets(out, kPulseRate);
    ASSERT_FALSE(heard.empty());
    auto level = [&](std::size_t i) {
        const double at = heard[0] + played[i].onMs - played[0].onMs;
        return steadyLevel(out, at + kSlackMs + late(played[i].onMs),
                           at + played[i].offMs - played[i].onMs - kSlackMs - late(played[0].onMs),
                           hz(60));
    };
    const double full = level(0);
    EXPECT_GT(full, 0.2);
    for (std::size_t i = 1; i < velocities.size(); ++i) {
        EXPECT_EQ(played[i].velocity, velocities[i]);
        const double gain = std::pow(velocities[i] / 127.0, 2);
        EXPECT_NEAR(db(level(i), full), db(gain, 1), 0.2) << "velocity " << velocities[i];
    }
}

// A note let go is silent once its damper is down; held, it rings on. Let go
// under the pedal, it rings until the pedal rises, as loud as while held.
TEST_F(MidiPianoE2E, ANoteLetGoIsDampedAndThePedalHoldsItUntilItRises) {
    Session s(dir.path(), env());
    watch(s);
    ASSERT_NE(enterPiano(s), std::string::npos) << s.out();
    const std::vector<Heard> played = play(
        s, "damper", {nuta(0, 300, 60, 127), nuta(1000, 1000, 60, 127), nuta(2400, 300, 67, 127)},
        {pedal(2300, true), pedal(3500, false)});
    leave(s);

    const std::vector<HeardNote> notes = notesHeard(played);
    const std::vector<Heard> pedals = only(played, "pedal");
    ASSERT_EQ(notes.size(), 3u);
    ASSERT_EQ(pedals.size(), 2u);
    std::vector<float> out = recorder->stop();
    std::vector<double> heard = testing_support::onsets(out, kPulseRate);
    ASSERT_FALSE(heard.empty());
    // The level between two times the witness stamped, the first plus ms:
    // all that sounds (silence), or a steady tone's (sound).
    auto level = [&](double from, double to, double plus = 0, double tone = 0) {
        const double a = heard[0] + from - notes[0].onMs + plus + kSlackMs + late(from);
        const double b = heard[0] + to - notes[0].onMs - kSlackMs - late(notes[0].onMs);
        return tone > 0 ? steadyLevel(out, a, b, tone)
                        : testing_support::rms(out, kPulseRate, a, b);
    };
    // The same stretch of the same note, let go and held: from the damper's
    // end to 600 ms after the note off.
    const double damped = level(notes[0].offMs, notes[0].offMs + 600, kDamperMs);
    const double off = notes[1].onMs + notes[0].offMs - notes[0].onMs;
    const double held = level(off, off + 600, kDamperMs, hz(60));
    EXPECT_GT(held, 0.2);
    EXPECT_LT(db(damped, held), -60) << "let go";
    const double keyDown = level(notes[2].onMs, notes[2].offMs, 0, hz(67));
    const double pedalDown = level(notes[2].offMs, pedals[1].atMs, 0, hz(67));
    EXPECT_GT(keyDown, 0.2);
    EXPECT_NEAR(db(pedalDown, keyDown), 0, 0.2) << "held by the pedal";
    EXPECT_LT(db(level(pedals[1].atMs, pedals[1].atMs + 500, kDamperMs), keyDown), -60)
        << "the pedal rose";
}

// A keyboard linked before the mode began is named on its first screen; one
// that goes away takes its line with it, and the notes it held, by key or
// by pedal, are damped: none rings on to its end.
TEST_F(MidiPianoE2E, AKeyboardThatGoesAwayTakesItsLineAndLeavesNoNoteHanging) {
    // Its one note would come after a minute: it is only there.
    std::unique_ptr<Child> early = player("early", {nuta(60000, 100, 60, 100)});
    for (int tries = 0; tries < 100 && !inGraph("-o"); ++tries)
        usleep(50000);
    Session s(dir.path(), env());
    ASSERT_NE(enterPiano(s), std::string::npos) << s.out();
    const std::string linked = lastScreen(s.out());
    const std::size_t line = linked.find(kPlayerLine);
    ASSERT_NE(line, std::string::npos) << linked;
    const std::string unlinked = std::string(linked).erase(line, sizeof kPlayerLine - 1);
    early->stop(SIGKILL, 1000);
    EXPECT_TRUE(screenBecomes(s, unlinked)) << lastScreen(s.out());

    // Unplugged while a key holds one note and the pedal another.
    const std::size_t from = s.out().size();
    const std::size_t mark = recorder->size();
    std::unique_ptr<Child> keyboard =
        player("held", {nuta(0, 60000, 60, 127), nuta(200, 100, 67, 127)}, {pedal(100, true)});
    ASSERT_NE(s.waitFor(kPlayerLine, from, 5000), std::string::npos) << s.out().substr(from);
    // Both notes are heard, then the keyboard goes.
    std::vector<double> heard;
    for (double until = testing_support::steadyMs() + 5000; testing_support::steadyMs() < until;
         usleep(20000)) {
        std::vector<float> since = recorder->since(mark);
        heard = testing_support::onsets(since, kPulseRate);
        if (!heard.empty() && 1000.0 * since.size() / kPulseRate > heard[0] + 500)
            break;
    }
    ASSERT_FALSE(heard.empty()) << "the keyboard's notes were heard";
    const double killed = testing_support::steadyMs();
    keyboard->stop(SIGKILL, 1000);
    ASSERT_TRUE(screenBecomes(s, unlinked)) << lastScreen(s.out());
    const double gone = testing_support::steadyMs();
    // Until the tones would have ended by themselves, a second and more later.
    usleep(1500 * 1000);
    leave(s);

    std::vector<float> out = recorder->stop();
    // Samples by the sink's clock, which is early if anything: a stretch
    // found silent by it is silent at least as late.
    const double zero = recorder->sinkClockMs(0);
    auto level = [&](double from, double to) {
        return testing_support::rms(out, kPulseRate, from - zero, to - zero);
    };
    const double before = level(killed - 300, killed - 100);
    EXPECT_GT(before, 0.3) << "both notes sounded until the keyboard went";
    EXPECT_LT(db(level(gone + kDamperMs + kSlackMs, gone + 1500), before), -60)
        << "the notes rang on after the keyboard went";
}

// Off: the program links nothing (the player, never linked, waits and never
// plays), names nothing, and nothing is heard. Were it linked, it would be
// within a second, and its first note would sound a second later.
TEST_F(MidiPianoE2E, OffByTheVariableNothingIsLinkedNamedOrHeard) {
    Session s(dir.path(), env("off"));
    ASSERT_NE(enterPiano(s), std::string::npos) << s.out();
    const std::string screen = lastScreen(s.out());
    const std::size_t mark = recorder->size();
    std::unique_ptr<Child> keyboard = player("unheard", {nuta(0, 200, 60, 127)});
    usleep(3000 * 1000);
    EXPECT_TRUE(inGraph("-o")) << "the player is there";
    EXPECT_FALSE(inGraph("-l")) << "and linked to nothing";
    EXPECT_FALSE(keyboard->exited()) << "it waits, never linked";
    EXPECT_EQ(lastScreen(s.out()), screen);
    EXPECT_EQ(s.out().find(kLine), std::string::npos);
    std::vector<float> since = recorder->since(mark);
    EXPECT_GT(since.size(), static_cast<std::size_t>(2 * kPulseRate)) << "recorded meanwhile";
    EXPECT_EQ(testing_support::rms(since, kPulseRate, 0, 1e9), 0.0);
    leave(s);
}

} // namespace
