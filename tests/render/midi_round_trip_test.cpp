// A song there and back: written as a MIDI file by the render tool and made
// a song again, it keeps every note, onset, length, velocity and the pedal.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <random>
#include <tuple>

#include "render/midi_bank.h"

namespace {

using namespace render_tool;

// --- There and back ----------------------------------------------------------------

struct Struck {
    std::int64_t onset;
    std::string sound;
    int held, velocity;
    bool operator<(const Struck &o) const {
        return std::tie(onset, sound, held, velocity) <
               std::tie(o.onset, o.sound, o.held, o.velocity);
    }
};

// Every note with its onset: a MIDI file keeps no order among notes struck
// in one millisecond on different channels, so they are compared as a set.
std::vector<Struck> struck(const Utwor &u) {
    std::vector<Struck> s;
    std::int64_t t = 0;
    for (std::size_t i = 0; i < u.dzwieki.size(); ++i) {
        s.push_back({t, u.dzwieki[i], u.dotyk.nuty[i].trzymana, u.dotyk.nuty[i].predkosc});
        t += u.pauzy[i];
    }
    std::sort(s.begin(), s.end());
    return s;
}

// A song as the creator records one: a key is let go before it is struck
// again; every length, velocity and the pedal kept; the last pause outlasts
// every key.
Utwor touchedSong(int notes) {
    const std::vector<std::string> sounds = {"c4.wav", "d4.wav", "e4.wav", "org.wav", "kick.wav"};
    std::mt19937 rng(33);
    auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); };
    Utwor u;
    u.tytul = "Tam i z powrotem";
    std::vector<std::int64_t> onsets;
    std::int64_t t = 0;
    for (int i = 0; i < notes; ++i) {
        u.dzwieki.push_back(sounds[static_cast<std::size_t>(pick(0, 4))]);
        u.pauzy.push_back(i + 1 == notes ? 5000 : pick(0, 3) == 0 ? 0 : pick(1, 3000));
        onsets.push_back(t);
        t += u.pauzy.back();
    }
    for (int i = 0; i < notes; ++i) {
        std::int64_t room = 2000;
        for (int j = i + 1; j < notes; ++j)
            if (u.dzwieki[static_cast<std::size_t>(j)] == u.dzwieki[static_cast<std::size_t>(i)]) {
                room = std::min(room, onsets[static_cast<std::size_t>(j)] -
                                          onsets[static_cast<std::size_t>(i)]);
                break;
            }
        u.dotyk.nuty.push_back({pick(0, static_cast<int>(room)), pick(1, 127)});
    }
    for (int ms = pick(0, 500); ms < t; ms += pick(1, 4000))
        u.dotyk.pedal.push_back({ms, u.dotyk.pedal.size() % 2 == 0});
    return u;
}

TEST(RenderMidiRoundTrip, ASongComesBackWithItsTouch) {
    TempDir d;
    bankDir(d);
    const Utwor song = touchedSong(400);
    std::vector<std::int64_t> pauses(song.pauzy.begin(), song.pauzy.end());
    d.write("s.tsf", TekstUtworu("Tam_i_z_powrotem", "2026", static_cast<int>(song.dzwieki.size()),
                                 song.dzwieki.data(), pauses.data(), &song.dotyk));
    Result there = runTool(d.path(), {"s.tsf", "s.mid"});
    ASSERT_EQ(there.status, 0) << there.err;
    Result back = runTool(d.path(), {"--year", "2026", "s.mid", "back.tsf"});
    ASSERT_EQ(back.status, 0) << back.err;
    const Utwor u = readSong(d.path() / "back.tsf");
    EXPECT_EQ(u.tytul, song.tytul);
    ASSERT_EQ(u.dzwieki.size(), song.dzwieki.size());
    const std::vector<Struck> a = struck(song), b = struck(u);
    std::int64_t worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        worst = std::max(worst, std::abs(a[i].onset - b[i].onset));
        EXPECT_EQ(a[i].sound, b[i].sound);
        EXPECT_EQ(a[i].held, b[i].held);
        EXPECT_EQ(a[i].velocity, b[i].velocity);
    }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(u.pauzy.back(), song.pauzy.back());
    EXPECT_EQ(u.dotyk.pedal, song.dotyk.pedal);
    std::cout << "worst onset difference: " << worst << " ms over " << a.size() << " notes\n";
}

} // namespace
