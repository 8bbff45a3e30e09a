// Where the render tool finds a song's sounds: from the working directory, as
// playback does, and else beside the song file, so a song renders from anywhere.
#include "render_tool.h"

using namespace render_tool;

namespace {

// A working directory "work" and, beside it, the song's directory "song",
// each with a folder for sounds.
struct Places : TempDir {
    Places() {
        fs::create_directories(path() / "work/snd");
        fs::create_directories(path() / "song/snd");
    }
    fs::path work() const { return path() / "work"; }
};

// Distinct mono sounds: which one was rendered shows in the samples.
const Sound kInWork{1, ramp(480, 1, 1000, 7)};
const Sound kBesideSong{1, ramp(480, 1, -2000, -5)};

// At volume 10 a 16-bit mono sound comes out on both channels bit for bit.
bool renderedIs(const fs::path &file, const Sound &s) {
    Audio a = readAudio(file);
    if (!a.ok || a.info.frames != s.frames())
        return false;
    for (std::int64_t f = 0; f < s.frames(); ++f)
        if (a.at(f, 0) != s.at(f, 0) || a.at(f, 1) != s.at(f, 0))
            return false;
    return true;
}

} // namespace

TEST(RenderSounds, TheWorkingDirectoryFirstThenBesideTheSong) {
    struct Case {
        const char *what;
        std::string name; // as the song names it, UTF-8
        bool inWork, besideSong;
        bool fullSongPath; // the song given by its full path, not ../song/s.tsf
        const Sound *heard;
    } cases[] = {
        {"in the working directory only", "snd/a.wav", true, false, false, &kInWork},
        {"beside the song only", "snd/a.wav", false, true, false, &kBesideSong},
        {"in both: the working directory's", "snd/a.wav", true, true, false, &kInWork},
        {"beside a song given by its full path", "snd/a.wav", false, true, true, &kBesideSong},
        {"a name with Polish letters beside the song", "snd/żółw.wav", false, true, false,
         &kBesideSong},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Places p;
        if (c.inWork)
            writeSound(p, "work/" + c.name, kInWork, 48000);
        if (c.besideSong)
            writeSound(p, "song/" + c.name, kBesideSong, 48000);
        p.write("song/s.tsf", songFile(song({{c.name, 10}})));
        const std::string songArg =
            c.fullSongPath ? (p.path() / "song/s.tsf").string() : std::string("../song/s.tsf");
        Result r = runTool(p.work(), {"--volume", "10", songArg, "out.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(renderedIs(p.work() / "out.wav", *c.heard));
    }
}

// Found nowhere: the name as the song gives it, why, and the path tried
// beside the song. Found beside the song but unusable: that path and why.
TEST(RenderSounds, ASoundThatCannotBeOpenedNamesWhereItWasLookedFor) {
    Places p;
    fs::create_directory(p.path() / "song/snd/dir.wav");
    p.write("song/none.tsf", songFile(song({{"snd/none.wav", 10}})));
    p.write("song/dir.tsf", songFile(song({{"snd/dir.wav", 10}})));
    p.write("song/abs.tsf", songFile(song({{(p.path() / "song/snd/none.wav").string(), 10}})));
    p.write("work/here.tsf", songFile(song({{"snd/none.wav", 10}})));
    const std::string full = (p.path() / "song").string();
    struct Case {
        std::string song, line;
    } cases[] = {
        {"../song/none.tsf",
         "snd/none.wav: nie można otworzyć dźwięku: nie ma takiego pliku ani katalogu; szukano "
         "też obok utworu: ../song/snd/none.wav"},
        {full + "/none.tsf",
         "snd/none.wav: nie można otworzyć dźwięku: nie ma takiego pliku ani katalogu; szukano "
         "też obok utworu: " +
             full + "/snd/none.wav"},
        {"../song/dir.tsf",
         "../song/snd/dir.wav: nie można otworzyć dźwięku: to jest katalog, a nie plik dźwiękowy"},
        // Nowhere else to look: a full name, a song in the working directory.
        {"../song/abs.tsf",
         full + "/snd/none.wav: nie można otworzyć dźwięku: nie ma takiego pliku ani katalogu"},
        {"here.tsf", "snd/none.wav: nie można otworzyć dźwięku: nie ma takiego pliku ani katalogu"},
        {"./here.tsf",
         "snd/none.wav: nie można otworzyć dźwięku: nie ma takiego pliku ani katalogu"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.song);
        Result r = runTool(p.work(), {c.song, "out.wav"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "brzdekomat-render: " + c.line + "\n");
        EXPECT_FALSE(fs::exists(p.work() / "out.wav"));
    }
}

// A sound found beside the song is a source like any other: the output may
// not replace it, by whatever name it is given.
TEST(RenderSounds, ASoundFoundBesideTheSongIsNeverOverwritten) {
    Places p;
    writeSound(p, "song/snd/a.wav", kBesideSong, 48000);
    p.write("song/s.tsf", songFile(song({{"snd/a.wav", 10}})));
    const std::string before = p.read("song/snd/a.wav");
    for (const std::string out : {"../song/snd/a.wav", "../song/./snd/../snd/a.wav"}) {
        SCOPED_TRACE(out);
        Result r = runTool(p.work(), {"../song/s.tsf", out});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "brzdekomat-render: " + out +
                             ": to plik utworu lub jednego z jego dźwięków; nie zostanie "
                             "nadpisany\n");
        EXPECT_EQ(p.read("song/snd/a.wav"), before);
        EXPECT_EQ(listing(p.path() / "song/snd"), std::set<std::string>{"a.wav"});
    }
}
