// brzdekomat-render: the schedule and the progress bar as parts, and the tool
// itself run as a process on files it renders, read back through libsndfile.
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "render_tool.h"

using namespace render_tool;

// --- The schedule -------------------------------------------------------------------

TEST(RenderPlan, OnsetsComeFromTheMillisecondSumWithoutDrift) {
    // 1 ms is 44.1 frames: rounding each pause would lose 0.1 frame a note.
    Utwor u = song({});
    // Note i is b when i is even and a when odd, each followed by a 1 ms pause, so note i starts
    // at i ms and b is met first.
    for (int i = 0; i < 1000; ++i)
        u.dzwieki.push_back(i % 2 ? "a" : "b"), u.pauzy.push_back(1);
    render::Plan p = render::Zaplanuj(u, 44100);
    ASSERT_EQ(p.nuty.size(), 1000u);
    // Onset i is i × 44.1 frames rounded half up, taken from the summed milliseconds: note 5 falls
    // at 220.5, so 221; note 3 falls at 132.3, so 132.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(p.nuty[i].ramka, (i * 441 + 5) / 10) << "note " << i;
    // A thousand 1 ms pauses make exactly one second, 44100 frames, when counted from the first
    // note.
    EXPECT_EQ(p.koniecPauz, 44100);
    // The distinct names appear in the order they are first met, and each note holds an index into
    // them: note 1 is a, which is index 1.
    EXPECT_EQ(p.dzwieki, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(p.nuty[1].dzwiek, 1);
}

TEST(RenderPlan, FramesOfLongSongsDoNotOverflow) {
    EXPECT_EQ(render::Ramka(0, 48000), 0);
    EXPECT_EQ(render::Ramka(5, 44100), 221);        // 220.5 rounds up
    std::int64_t ms = INT64_C(100000) * 2147483647; // the longest song a file can hold
    // ms × 192000 is about 4.1e19, past the 9.2e18 that an int64 holds, so the expected value is
    // built from whole seconds times the rate plus the leftover milliseconds times 192.
    EXPECT_EQ(render::Ramka(ms, 192000), ms / 1000 * 192000 + (ms % 1000) * 192);
}

TEST(RenderPlan, APauseOf9999EndsTheSongAtItsNote) {
    // Onsets: a at 0 and b at 10 ms, which is 480 frames at 48 kHz. The 9999 on b drops c and the
    // second a from the notes.
    render::Plan p = render::Zaplanuj(song({{"a", 10}, {"b", 9999}, {"c", 10}, {"a", 5}}), 48000);
    ASSERT_EQ(p.nuty.size(), 2u);
    EXPECT_EQ(p.nuty[1].ramka, 480);
    EXPECT_EQ(p.koniecPauz, 480) << "no wait after the 9999 note";
    // Every distinct sound is still loaded, as playback loads them all.
    EXPECT_EQ(p.dzwieki, (std::vector<std::string>{"a", "b", "c"}));
}

// --- The progress bar ------------------------------------------------------------------

TEST(RenderProgress, AppearsOnATerminalAfterASecondAndIsClearedAtTheEnd) {
    std::int64_t now = 0;
    std::string written;
    // The clock and the writer belong to the test, so time moves only when now is set and all
    // output gathers in written; true says stderr is a terminal.
    render::Postep p(
        true, [&] { return now; }, [&](const std::string &s) { written += s; });
    // Nothing is drawn before 1000 ms of rendering.
    now = 999;
    p.pokaz(10, 100);
    EXPECT_EQ(written, "") << "a short render shows nothing";
    // From one second on, each drawing starts with a carriage return, so it overwrites the line.
    now = 1000;
    p.pokaz(10, 100);
    EXPECT_EQ(written, "\r" + render::Postep::pasek(10, 100));
    // 50 ms after a drawing is too soon for another one, while 100 ms after is enough. The new bar
    // is then looked for anywhere in what was appended.
    now = 1050;
    p.pokaz(20, 100);
    EXPECT_EQ(written, "\r" + render::Postep::pasek(10, 100)) << "at most ten updates a second";
    now = 1100;
    p.pokaz(20, 100);
    EXPECT_NE(written.find("\r" + render::Postep::pasek(20, 100)), std::string::npos);
    written.clear();
    // The bar is 70 characters, 65 up to the percentage and five for it, so blanking it between
    // two carriage returns stays under 82.
    p.zakoncz();
    EXPECT_EQ(written.front(), '\r');
    EXPECT_EQ(written.back(), '\r');
    EXPECT_EQ(written.find_first_not_of(" \r"), std::string::npos) << "only blanks the line";
    EXPECT_LT(written.size(), 82u);

    // false stands for stderr off a terminal: even five seconds in, neither pokaz nor zakoncz
    // writes anything.
    render::Postep pipe(
        false, [&] { return now; }, [&](const std::string &s) { written += s; });
    written.clear();
    now = 5000;
    pipe.pokaz(1, 2);
    pipe.zakoncz();
    EXPECT_EQ(written, "") << "nothing off a terminal";
}

TEST(RenderProgress, BarShowsThePercentage) {
    // There are fifty cells, one per 2%. Half done fills 25 of them, and the percentage is
    // right-aligned in four characters.
    EXPECT_EQ(render::Postep::pasek(0, 10),
              "Renderowanie [..................................................]   0%");
    EXPECT_EQ(render::Postep::pasek(1, 2),
              "Renderowanie [#########################.........................]  50%");
    EXPECT_EQ(render::Postep::pasek(7, 7),
              "Renderowanie [##################################################] 100%");
    // A total of zero counts as done, 100%; its last five characters start at index 65.
    EXPECT_EQ(render::Postep::pasek(0, 0).substr(65), " 100%");
}

TEST_F(RenderTool, EachNoteStartsAtItsFrameAtItsLevel) {
    // Notes close together (a overlaps b and c), fractions of a frame at 44.1 kHz.
    const Utwor u = song(
        {{"a.wav", 3}, {"b.wav", 1}, {"c.wav", 7}, {"b.wav", 0}, {"c.wav", 13}, {"b.wav", 40}});
    // Each rate rewrites the three sounds at that rate and renders at it, so nothing is resampled;
    // only the onsets fall between frames, as 3 ms is 132.3 frames at 44.1 kHz.
    for (int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        sounds(rate);
        check(u, {"--rate", std::to_string(rate), "--volume", "10"}, 1.0f);
    }
}

TEST_F(RenderTool, VolumeComesFromTheOptionElseConfingElseTheDefault) {
    sounds(48000);
    const Utwor u = song({{"a.wav", 10}, {"b.wav", 20}});
    {
        SCOPED_TRACE("no Confing.tdf: the program's default");
        // With no --volume and no Confing.tdf in the working directory, the level is 0.8.
        check(u, {}, 0.8f);
    }
    // The file is written into the directory the tool runs in, because Tool points HOME at a
    // separate directory. The level expected from this file is 0.3.
    d.write("Confing.tdf", "3 0 7 0 0 0 0 ");
    {
        SCOPED_TRACE("Confing.tdf");
        check(u, {}, 0.3f);
    }
    {
        SCOPED_TRACE("--volume over Confing.tdf");
        // The option also takes its value after an equals sign, and it wins over the file.
        check(u, {"--volume=6"}, 0.6f);
    }
    {
        SCOPED_TRACE("silence, the full length");
        // Volume 0 still writes every frame, each of them zero.
        check(u, {"--volume", "0"}, 0.0f);
    }
}

TEST_F(RenderTool, ANoteOfASoundStillSoundingRestartsIt) {
    // a is 1440 frames at 48 kHz. Onsets are a at 0, a at 480, and c and a at 672 (c's pause is
    // 0). So the first two a voices last 480 and 192 frames, and the last runs to its end.
    sounds(48000);
    // a lasts 30 ms: the second a cuts the first, the third cuts the second.
    check(song({{"a.wav", 10}, {"a.wav", 4}, {"c.wav", 0}, {"a.wav", 100}}), {"--volume", "10"},
          1.0f);
}

TEST_F(RenderTool, APauseOf9999EndsTheSongAtThatNote) {
    // The length is a's 1440 frames, because b ends at 480 + 240 and the pauses stop at 480.
    sounds(48000);
    // The 9999 note sounds to its end; the notes after it never sound.
    check(song({{"a.wav", 10}, {"b.wav", 9999}, {"c.wav", 0}, {"a.wav", 500}}), {"--volume", "10"},
          1.0f);
    // With 9999 on the first note, only c sounds, for 96 frames, and the pauses end at frame 0.
    check(song({{"c.wav", 9999}, {"a.wav", 10}}), {"--volume", "10"}, 1.0f);
}

TEST_F(RenderTool, TheLastPauseLongerThanTheSoundsIsSilence) {
    sounds(48000);
    // c starts at 0 and b at 480, ending at 720. The pauses run to 260 ms, which is 12480 frames,
    // so the file ends in 11760 frames of silence.
    check(song({{"c.wav", 10}, {"b.wav", 250}}), {"--volume", "10"}, 1.0f);
    check(song({}), {}, 1.0f); // no notes: an empty file
}

TEST_F(RenderTool, AResampledSoundRingsOutToItsLastSample) {
    sounds(48000);
    // b starts at 0 with a 1 ms pause, then a starts at 1 ms, which is 44.1 frames at 44.1 kHz,
    // rounded to 44.
    d.write("s.tsf", songFile(song({{"b.wav", 1}, {"a.wav", 0}})));
    Result r = runTool(d.path(), {"--rate", "44100", "s.tsf", "out.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    Audio a = readAudio(d.path() / "out.wav");
    ASSERT_TRUE(a.ok);
    // a: 1440 frames at 48 kHz are 1323 at 44.1 kHz, begun at frame 44; the
    // resampler's last frame may add one.
    EXPECT_GE(a.info.frames, 44 + 1323);
    EXPECT_LE(a.info.frames, 44 + 1324);
    EXPECT_NE(a.at(a.info.frames - 1, 0), 0.0f) << "no silence after the sound";
    // By frame 1000, b (about 220 frames at 44.1 kHz) is over, so only a sounds. Its source
    // position is 956 × 48000 / 44100 ≈ 1040.5 frames, giving a ramp value ≈ 3000 + 3121.6. At the
    // default 0.8 that is about 0.149, and the tolerance leaves room for interpolation.
    EXPECT_NEAR(a.at(1000, 0),
                static_cast<float>(3000 + (1000 - 44) * 48000.0 / 44100 * 3) / 32768 * 0.8f,
                0.001f);
}

TEST_F(RenderTool, ASumBeyondFullScaleClipsInsteadOfWrapping) {
    // x and y both start at 0 and sum to 1.5 over frames 0–99. z and w start at 10 ms, frame 480,
    // and sum to -1.5 over frames 480–579.
    Sound loud{1, std::vector<float>(100, 0.75f)}, low{1, std::vector<float>(100, -0.75f)};
    writeSound(d, "x.wav", loud, 48000);
    writeSound(d, "y.wav", loud, 48000);
    writeSound(d, "z.wav", low, 48000);
    writeSound(d, "w.wav", low, 48000);
    d.write("s.tsf", songFile(song({{"x.wav", 0}, {"y.wav", 10}, {"z.wav", 0}, {"w.wav", 10}})));
    Result r = runTool(d.path(), {"--volume", "10", "s.tsf", "out.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    Audio a = readAudio(d.path() / "out.wav");
    ASSERT_TRUE(a.ok);
    for (int c = 0; c < 2; ++c) {
        // 32767/32768 is the largest positive 16-bit sample, read back as float.
        EXPECT_EQ(a.at(50, c), 32767.0f / 32768) << "1.5 is full scale";
        EXPECT_EQ(a.at(530, c), -1.0f) << "-1.5 is full scale";
    }
}

// --- Output formats ----------------------------------------------------------------------------

TEST_F(RenderTool, EveryFormatReadsBackWithItsLengthAndRate) {
    sounds(48000);
    // a starts at 0 and b at 10 ms, then comes a 300 ms pause. That is 310 ms in all, past the 30
    // ms of a and the 15 ms end of b, so the last pause sets the length.
    d.write("s.tsf", songFile(song({{"a.wav", 10}, {"b.wav", 300}})));
    struct Case {
        const char *out;
        int rate;
        int major;
        bool lossless;
    } cases[] = {
        {"o.wav", 48000, SF_FORMAT_WAV, true},    {"o.flac", 48000, SF_FORMAT_FLAC, true},
        {"o.ogg", 48000, SF_FORMAT_OGG, false},   {"o.aiff", 48000, SF_FORMAT_AIFF, true},
        {"o.opus", 48000, SF_FORMAT_OGG, false},  {"O.WAV", 48000, SF_FORMAT_WAV, true},
        {"r.flac", 44100, SF_FORMAT_FLAC, false}, {"r.opus", 24000, SF_FORMAT_OGG, false},
    };
    // ref.wav is rendered at the rate the tool uses without --rate. The lossless outputs at 48 kHz
    // are compared with it sample for sample.
    Result first = runTool(d.path(), {"s.tsf", "ref.wav"});
    ASSERT_EQ(first.status, 0) << first.err;
    Audio ref = readAudio(d.path() / "ref.wav");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out);
        Result r = runTool(d.path(), {"--rate", std::to_string(c.rate), "s.tsf", c.out});
        ASSERT_EQ(r.status, 0) << r.err;
        Audio a = readAudio(d.path() / c.out);
        ASSERT_TRUE(a.ok);
        // For .opus only the Ogg container type is checked; an upper-case extension is recognised
        // as well.
        EXPECT_EQ(a.info.format & SF_FORMAT_TYPEMASK, c.major);
        EXPECT_EQ(a.info.samplerate, c.rate);
        EXPECT_EQ(a.info.channels, 2);
        EXPECT_EQ(a.info.frames, render::Ramka(310, c.rate)) << "the last pause ends last";
        // r.flac is lossless but at 44.1 kHz, so its samples are not compared with ref.wav.
        if (c.lossless) {
            EXPECT_EQ(a.samples, ref.samples);
        }
    }
    // The count is four inputs (three sounds and s.tsf), ref.wav, and one output per case; a
    // temporary file left behind would add to it.
    EXPECT_EQ(listing(d.path()).size(), 4u + 1 + std::size(cases)) << "no temporary file left";
}

// --- Errors ------------------------------------------------------------------------------------

TEST_F(RenderTool, ErrorsSayWhichFileAndWhyAndLeaveNoOutput) {
    sounds(48000);
    d.write("s.tsf", songFile(song({{"a.wav", 10}})));
    // This is the layout songFile writes, except the field after the title is not a number, hence
    // column 3 in the message.
    d.write("bad.tsf", "T x 1 a.wav 10 ");
    d.write("nosound.tsf", songFile(song({{"a.wav", 10}, {"brak.wav", 10}})));
    // The missing sound comes after the 9999 note, which ends the song, yet it is still opened and
    // reported.
    d.write("after9999.tsf", songFile(song({{"a.wav", 9999}, {"brak.wav", 10}})));
    // Control characters in a sound's name appear in the message as ^[ and ^G, so they reach the
    // terminal as text.
    d.write("esc.tsf", songFile(song({{"a.wav", 10}, {"x\x1b]0;y\x07.wav", 10}})));
    d.write("text.wav", "not a sound");
    // This file is given below as both song and output, and the tool refuses to overwrite it.
    d.write("w.wav", songFile(song({{"a.wav", 10}}))); // a song under a sound's extension
    d.write("notsound.tsf", songFile(song({{"text.wav", 10}})));
    // dir.wav is a directory; it is tried below as a song, as a sound and as an output.
    fs::create_directory(d.path() / "dir.wav");
    d.write("dirsound.tsf", songFile(song({{"a.wav", 10}, {"dir.wav", 10}})));
    ASSERT_EQ(::mkfifo((d.path() / "fifo.tsf").c_str(), 0600), 0); // refused, never waited on
    // Every case must leave the directory exactly like this, with no output and no temporary file.
    const std::set<std::string> before = listing(d.path());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string line;
    } cases[] = {
        {{"brak.tsf", "o.wav"},
         1,
         "brak.tsf: nie można otworzyć utworu: nie ma takiego pliku ani katalogu"},
        {{"dir.wav", "o.wav"}, 1, "dir.wav: nie można otworzyć utworu: to jest katalog"},
        {{"bad.tsf", "o.wav"},
         1,
         "bad.tsf: nie można odtworzyć pliku: wiersz 1, kolumna 3: rok (\"x\") nie jest liczbą "
         "całkowitą"},
        {{"nosound.tsf", "o.wav"},
         1,
         "brak.wav: nie można otworzyć dźwięku: nie ma takiego pliku ani katalogu"},
        {{"after9999.tsf", "o.wav"},
         1,
         "brak.wav: nie można otworzyć dźwięku: nie ma takiego pliku ani katalogu"},
        {{"esc.tsf", "o.wav"},
         1,
         "x^[]0;y^G.wav: nie można otworzyć dźwięku: nie ma takiego pliku ani katalogu"},
        {{"notsound.tsf", "o.wav"},
         1,
         "text.wav: nie można otworzyć dźwięku: nieznany format pliku: to nie jest WAV, AIFF, "
         "FLAC, Ogg, Opus, MP3 ani inny dźwięk, który czyta biblioteka libsndfile"},
        {{"dirsound.tsf", "o.wav"},
         1,
         "dir.wav: nie można otworzyć dźwięku: to jest katalog, a nie plik dźwiękowy"},
        {{"fifo.tsf", "o.wav"},
         1,
         "fifo.tsf: nie można otworzyć utworu: to nie jest zwykły plik (to potok, urządzenie lub "
         "gniazdo)"},
        {{"s.tsf", "nie/ma/o.wav"},
         1,
         "nie/ma/o.wav: nie można utworzyć pliku: nie ma takiego pliku ani katalogu"},
        {{"s.tsf", "dir.wav"}, 1, "dir.wav: nie można utworzyć pliku: to jest katalog"},
        {{"s.tsf", "./a.wav"},
         1,
         "./a.wav: to plik utworu lub jednego z jego dźwięków; nie zostanie nadpisany"},
        {{"w.wav", "w.wav"},
         1,
         "w.wav: to plik utworu lub jednego z jego dźwięków; nie zostanie nadpisany"},
        {{"s.tsf", "o.mp3"},
         2,
         "o.mp3: nieznany format pliku wyjściowego; obsługiwane: .wav, .flac, .ogg, .aiff, .opus, "
         ".mid, .tsf (albo opcja --format)"},
        {{"s.tsf", "wav"},
         2,
         "wav: nieznany format pliku wyjściowego; obsługiwane: .wav, .flac, .ogg, .aiff, .opus, "
         ".mid, .tsf (albo opcja --format)"},
        {{"--rate", "44100", "s.tsf", "o.opus"},
         2,
         "o.opus: format .opus zapisuje tylko częstotliwości 8000, 12000, 16000, 24000 i 48000 Hz"},
        {{}, 2, "podaj plik utworu i plik wyjściowy (zobacz brzdekomat-render --help)"},
        {{"s.tsf"}, 2, "podaj plik utworu i plik wyjściowy (zobacz brzdekomat-render --help)"},
        {{"s.tsf", "o.wav", "p.wav"},
         2,
         "podaj plik utworu i plik wyjściowy (zobacz brzdekomat-render --help)"},
        {{"--rate", "48k", "s.tsf", "o.wav"},
         2,
         "--rate: \"48k\" nie jest częstotliwością od 8000 do 192000 Hz (zobacz brzdekomat-render "
         "--help)"},
        {{"--rate=100", "s.tsf", "o.wav"},
         2,
         "--rate: \"100\" nie jest częstotliwością od 8000 do 192000 Hz (zobacz brzdekomat-render "
         "--help)"},
        {{"--volume", "11", "s.tsf", "o.wav"},
         2,
         "--volume: \"11\" nie jest głośnością od 0 do 10 (zobacz brzdekomat-render --help)"},
        {{"s.tsf", "o.wav", "--volume"},
         2,
         "opcja --volume wymaga wartości (zobacz brzdekomat-render --help)"},
        {{"--glosnosc", "5", "s.tsf", "o.wav"},
         2,
         "nieznana opcja --glosnosc (zobacz brzdekomat-render --help)"},
    };
    for (const Case &c : cases) {
        std::string args;
        for (const auto &a : c.args)
            args += a + " ";
        SCOPED_TRACE(args);
        Result r = runTool(d.path(), c.args);
        // Status 1 means a file could not be read or written; status 2 means an argument or option
        // was wrong.
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "brzdekomat-render: " + c.line + "\n") << "one line";
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(d.path()), before) << "no file left";
    }
}

TEST_F(RenderTool, MessagesAreInTheLocalesCharsetOnAPipe) {
    struct Case {
        const char *locale;
        std::string line;
    } cases[] = {
        {"C.UTF-8", "brzdekomat-render: ź.tsf: nie można otworzyć utworu: nie ma takiego pliku "
                    "ani katalogu\n"},
        {"pl_PL.ISO-8859-2", "brzdekomat-render: ź.tsf: nie mo\xbfna otworzy\xe6 utworu: nie ma "
                             "takiego pliku ani katalogu\n"},
        {"C", "brzdekomat-render: ź.tsf: nie mozna otworzyc utworu: nie ma takiego pliku ani "
              "katalogu\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        // The file name is passed through as given.
        Result r = runTool(d.path(), {"ź.tsf", "o.wav"}, {{"LC_ALL", c.locale}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.line);
    }
    // A sound name read from a song file in code page 852 is shown in the locale's charset.
    d.write("s.tsf", "T 2026 1 \xa5.wav 10 ");
    Result r = runTool(d.path(), {"s.tsf", "o.wav"});
    EXPECT_EQ(r.err, "brzdekomat-render: ą.wav: nie można otworzyć dźwięku: nie ma takiego pliku "
                     "ani katalogu\n");
}

TEST_F(RenderTool, HelpAndVersion) {
    Result h = runTool(d.path(), {"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.err, "");
    // rfind from 0 returns 0 only when the help starts with this line.
    EXPECT_EQ(h.out.rfind("Użycie: brzdekomat-render [OPCJE] UTWÓR.tsf WYJŚCIE\n", 0), 0u) << h.out;
    EXPECT_NE(h.out.find("--volume 0..10"), std::string::npos);
    EXPECT_NE(h.out.find("--max-length CZAS  najdłuższy utwór do zapisania: G:MM:SS, M:SS lub\n"
                         "                     sekundy (domyślnie 24:00:00)\n"),
              std::string::npos);
    EXPECT_NE(h.out.find("\nWYJŚCIE \"-\" to standardowe wyjście; ono, potok i urządzenie "
                         "przyjmują\ntylko strumień: .flac, .ogg, .opus, .mid, .tsf.\n"),
              std::string::npos);
    EXPECT_NE(
        h.out.find(
            "\n  --format FORMAT    format zamiast rozszerzenia WYJŚCIA, np. flac albo mid\n"),
        std::string::npos);
    Result v = runTool(d.path(), {"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "brzdekomat-render (Brzdekomat) 0.3\n");
}

// --- Interrupted renders ---------------------------------------------------------------------

namespace {

// A song of an hour: its render runs long enough to be interrupted.
void longSong(const TempDir &d) {
    // One note with a pause of 3600 × 1000 ms: a 10 ms sound followed by an hour of silence to
    // render.
    Sound s{1, ramp(480, 1, 1000, 3)};
    writeSound(d, "a.wav", s, 48000);
    d.write("long.tsf", songFile(song({{"a.wav", 3600 * 1000}})));
}

bool temporaryAppears(const fs::path &dir, const std::string &prefix) {
    // Looks about once a millisecond, up to 2000 times, for a name that starts with prefix.
    for (int i = 0; i < 2000; ++i) {
        for (const auto &name : listing(dir))
            if (name.rfind(prefix, 0) == 0)
                return true;
        usleep(1000);
    }
    return false;
}

} // namespace

TEST(RenderInterrupt, CtrlCLeavesNoFile) {
    TempDir d;
    longSong(d);
    const std::set<std::string> before = listing(d.path());
    Tool t(d.path(), {"long.tsf", "out.flac"});
    // A name starting with out.flac. in the same directory shows that the render has begun.
    ASSERT_TRUE(temporaryAppears(d.path(), "out.flac.")) << "the render writes beside OUT";
    t.signal(SIGINT);
    Result r = t.finish();
    EXPECT_EQ(r.status, 128 + SIGINT) << "ends by the signal, as a shell expects";
    // The listing matches the one taken before the start, so neither out.flac nor the temporary
    // file remains.
    EXPECT_EQ(listing(d.path()), before);
}

TEST(RenderInterrupt, ProgressBarOnATerminalIsClearedOnInterrupt) {
    TempDir d;
    longSong(d);
    const std::set<std::string> before = listing(d.path());
    // The fourth argument puts stderr on a pseudo-terminal, so the bar is drawn.
    Tool t(d.path(), {"long.tsf", "out.flac"}, {}, true);
    // The render of an hour takes longer than the second before the bar.
    ASSERT_TRUE(t.waitForErr("Renderowanie [", 20000));
    t.signal(SIGTERM);
    Result r = t.finish();
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(listing(d.path()), before);
    // Everything after the last percent sign, the end of the final bar, must be blanks ending in a
    // carriage return.
    std::string tail = r.err.substr(r.err.rfind('%') + 1);
    EXPECT_EQ(tail.find_first_not_of(" \r"), std::string::npos) << "the bar's line is blanked";
    EXPECT_EQ(tail.back(), '\r');
}
