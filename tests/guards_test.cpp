// Hostile files refused at once with their reason, saves that a signal
// cannot leave half done, the OpenAL Soft configuration parser and the
// distinct sounds of a song.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <pty.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "audio/alsoft_config.h"
#include "formats/datafile.h"
#include "formats/songfile.h"
#include "piano/keymap.h"
#include "piano/sounds.h"
#include "settings/config.h"
#include "shell/log.h"
#include "support/harness.h"
#include "support/process.h"
#include "sys/files.h"
#include "sys/reason.h"
#include "term/terminal.h"
#include "text/charset.h"
#include "text/cp852.h"

namespace fs = std::filesystem;
using testing_support::ScreenTest;

namespace {

// The four kinds of path that readFile and every loader must refuse without reading a byte.
enum class Kind { Fifo, DevZero, Directory, Oversized };

// Each hostile kind with the code readFile gives and the reason line printed under the failure;
// the FIFO and the link to /dev/zero share one code and one reason, as neither is a regular file.
struct Hostile {
    Kind kind;
    const char *what;
    int code;           // what readFile gives
    const char *reason; // what the screens say after their lines
} const kHostile[] = {
    {Kind::Fifo, "FIFO", platform::kNotRegularFile,
     "Powód: to nie jest zwykły plik (to potok, urządzenie lub gniazdo)."},
    {Kind::DevZero, "link to /dev/zero", platform::kNotRegularFile,
     "Powód: to nie jest zwykły plik (to potok, urządzenie lub gniazdo)."},
    {Kind::Directory, "directory", EISDIR, "Powód: to jest katalog."},
    {Kind::Oversized, "file past the bound", platform::kFileTooLarge,
     "Powód: plik jest większy niż 64 MiB."},
};

// Replaces whatever stands at name with the given kind of path; remove_all goes first so a
// leftover from the previous kind, even a directory, cannot make the creation fail.
void make(const std::string &name, Kind kind) {
    fs::remove_all(name);
    switch (kind) {
    case Kind::Fifo:
        ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
        break;
    case Kind::DevZero:
        fs::create_symlink("/dev/zero", name);
        break;
    case Kind::Directory:
        fs::create_directory(name);
        break;
    case Kind::Oversized: { // sparse: no disk is used
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // One byte past kMaxFileBytes, the smallest size that must be refused as too large.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(platform::kMaxFileBytes) + 1), 0);
        ::close(fd);
        break;
    }
    }
}

} // namespace

class Guards : public ScreenTest {};

TEST_F(Guards, ReadFileRefusesAtOnceWithItsReason) {
    for (const Hostile &h : kHostile) {
        SCOPED_TRACE(h.what);
        make("x", h.kind);
        // Seeded with text so that a refusal can be seen to leave the caller's string as it was.
        std::string bytes = "untouched";
        EXPECT_EQ(platform::readFile("x", bytes), h.code);
        EXPECT_EQ(bytes, "untouched");
    }
    writeFile("small", "12345");
    std::string bytes;
    // The third argument is a bound: five bytes against a bound of 4 are refused, against 5 they
    // read, so a file of exactly the bound is allowed.
    EXPECT_EQ(platform::readFile("small", bytes, 4), platform::kFileTooLarge);
    EXPECT_EQ(platform::readFile("small", bytes, 5), 0);
    EXPECT_EQ(bytes, "12345");
    // A missing file gives its errno, not one of the platform's own codes.
    EXPECT_EQ(platform::readFile("missing", bytes), ENOENT);
}

// Keys.tdf that cannot be read ends start-up (status 1) with its reason.
TEST_F(Guards, AnUnreadableKeyMapEndsStartUpSayingWhy) {
    for (const Hostile &h : kHostile) {
        SCOPED_TRACE(h.what);
        make("Keys.tdf", h.kind);
        testing_support::expectKeyMapEndsStartUp(h.reason);
    }
}

TEST_F(Guards, EveryReaderSaysWhyAfterItsLines) {
    for (const Hostile &h : kHostile) {
        SCOPED_TRACE(h.what);
        // All three files are made hostile at once, so each reader below meets its own kind.
        make("Confing.tdf", h.kind);
        make("Levels.tdf", h.kind);
        make("song.tsf", h.kind);
        testing_support::resetState(); // the loaders allocate their tables anew
        // Cleared before each loader so that find sees only that loader's lines.
        clearOutput();
        InitConfing();
        EXPECT_NE(out().find(std::string("Otwieranie niepowiodło się!\n") + h.reason + "\n"),
                  std::string::npos)
            << out();
        // A config that cannot be read leaves the volume at its default.
        EXPECT_EQ(GlosnoscZConfing(), kDomyslnaGlosnosc);
        clearOutput();
        LevelsInit();
        EXPECT_NE(out().find(std::string("Otwieranie niepowiodło się!\n") + h.reason + "\n"),
                  std::string::npos)
            << out();
        Utwor u;
        std::string blad;
        int powod = 0;
        // The song loader reports no file and passes the readFile code back through powod, which
        // must equal the code the first test expects for this kind.
        EXPECT_EQ(WczytajUtwor("song.tsf", u, blad, &powod), Wczytanie::BrakPliku);
        EXPECT_EQ(powod, h.code);
        // Removed after each kind so the last hostile entry is not left for other tests.
        fs::remove_all("Confing.tdf");
        fs::remove_all("Levels.tdf");
        fs::remove_all("song.tsf");
    }
}

TEST_F(Guards, TheLogWritesOnlyIntoARegularFile) {
    // Only the three non-regular kinds: an oversized file is still a regular file.
    for (Kind kind : {Kind::Fifo, Kind::DevZero, Kind::Directory}) {
        make("Log.txt", kind);
        LogClear(); // returns at once: a FIFO without a reader is not waited on
        Log(1, "x");
        // Neither the clear nor the entry replaced the hostile entry with a regular file.
        EXPECT_FALSE(fs::is_regular_file("Log.txt"));
        fs::remove_all("Log.txt");
    }
    LogClear();
    Log(1, "x");
    // With Log.txt gone, one clear and one entry give exactly the header line and that entry.
    EXPECT_EQ(readFile("Log.txt"), "               LOG Z BRZDEKOMAT\n    [NorInf] x\n");
}

// A child saves through a TempFile and is ended by SIGTERM before the
// rename: with no handler of its own, and with one the save must chain to.
TEST_F(Guards, SigtermDuringASaveLeavesNoTemporaryFile) {
    // Once with the default SIGTERM action, once with a handler installed before the TempFile is
    // made, which the save's own handling must still reach.
    for (bool ownHandler : {false, true}) {
        SCOPED_TRACE(ownHandler ? "own handler" : "default action");
        fs::remove_all("d");
        fs::create_directory("d");
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // In the child each exit code marks where it stopped: 1 the temporary file failed, 2 the
        // raise returned, 3 the former handler ended it.
        if (child == 0) {
            if (ownHandler)
                std::signal(SIGTERM, [](int) {
                    ::close(::open("d/handled", O_WRONLY | O_CREAT, 0644));
                    ::_exit(3);
                });
            platform::TempFile t;
            // Six bytes of a song go into the temporary file, which is never renamed into place.
            if (t.create("d/song.tsf") != 0 || ::write(t.fd(), "T 1 0 ", 6) != 6)
                ::_exit(1);
            ::raise(SIGTERM);
            ::_exit(2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (ownHandler) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
            // Status 3 and the marker file show the earlier handler ran and ended the child.
            EXPECT_TRUE(fs::exists("d/handled")) << "the former handler ran";
        } else {
            // With no handler the child must still die by SIGTERM itself, not by an exit code.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        }
        // Anything in d but the marker is a temporary file left behind.
        std::vector<std::string> left;
        for (const auto &e : fs::directory_iterator("d"))
            if (e.path().filename() != "handled")
                left.push_back(e.path().filename());
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

// Keys match without case, with spaces and tabs trimmed and text after # dropped; a period key
// counts in any section but an empty value does not; channels counts only before any section or in
// [general], lowercased, the last one winning; after a broken section header it is ignored.
TEST(AlsoftConfig, ParsesWhatTheOutputDependsOn) {
    struct Case {
        const char *text;
        bool periodSet;
        const char *channels;
    } cases[] = {
        {"", false, ""},
        {"period_size = 512\n", true, ""},
        {"[pulse]\nPeriods=2\n", true, ""},
        {"period_size =\n# periods = 3\n", false, ""},
        {"channels = Stereo\n", false, "stereo"},
        {"[General]\r\nchannels=mono # here\r\n", false, "mono"},
        {"[alsa]\nchannels = quad\n", false, ""},
        {"channels = stereo\nchannels = surround51\n", false, "surround51"},
        {"[alsa]\n[general]\n  CHANNELS\t=  stereo  \nperiod_size=256", true, "stereo"},
        {"no equals sign\n[broken\nchannels = mono", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Each text is parsed alone, so no case's facts carry into the next.
        audiere::AlsoftFacts f = audiere::parseAlsoftConfig(c.text);
        EXPECT_EQ(f.periodSet, c.periodSet);
        EXPECT_EQ(f.channels, c.channels);
    }
}

// Names are kept once each in order of first use and every note gets its name's index; names
// compare as exact text, so A, a and a.wav are three. For a b a c b: names a b c, places 0 1 0 2
// 1.
TEST(DistinctSounds, InOrderOfFirstUseWithEachNotesPlace) {
    struct Case {
        std::vector<std::string> notes, names;
        std::vector<int> places;
    } cases[] = {
        {{}, {}, {}},
        {{"a"}, {"a"}, {0}},
        {{"a", "b", "a", "c", "b"}, {"a", "b", "c"}, {0, 1, 0, 2, 1}},
        {{"A", "a", "a.wav", "a"}, {"A", "a", "a.wav"}, {0, 1, 2, 1}},
        {{"x", "x", "x"}, {"x"}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        Rozne r = RozneDzwieki(c.notes);
        EXPECT_EQ(r.nazwy, c.names);
        EXPECT_EQ(r.indeksy, c.places);
    }
}

// --- What a save may replace ---------------------------------------------------

namespace {

// The kinds of path a save may be asked to write over.
enum class Target {
    Device, // a private node of /dev/null's numbers
    Fifo,
    Directory,
    LinkToDevice,
    LinkToFifo,
    LinkToDirectory,
    ReadOnly,    // mode 0444: refused to root too
    ForeignLink, // a hop through a link of another user in a sticky shared directory
    Dangling,    // a link to a file not made yet: made, and the link stays
};

// Reason texts as the savers below cut them out: without the leading Powód and the closing full
// stop.
const char *const kNotRegular = "to nie jest zwykły plik (to potok, urządzenie lub gniazdo)";
const char *const kReadOnly = "plik jest tylko do odczytu (prawo zapisu przywróci chmod u+w)";
const char *const kForeign = "to dowiązanie symboliczne leży w katalogu wspólnym (jak /tmp) i "
                             "należy do innego użytkownika; program nie pójdzie za nim";

// One target kind with its label and the reason every saver must give for it.
struct SaveCase {
    Target target;
    const char *what;
    const char *reason; // nullptr: the save goes through
} const kSaveCases[] = {
    {Target::Device, "device node", kNotRegular},
    {Target::Fifo, "FIFO", kNotRegular},
    {Target::Directory, "directory", "to jest katalog"},
    {Target::LinkToDevice, "link to a device node", kNotRegular},
    {Target::LinkToFifo, "link to a FIFO", kNotRegular},
    {Target::LinkToDirectory, "link to a directory", "to jest katalog"},
    {Target::ReadOnly, "read-only file", kReadOnly},
    {Target::ForeignLink, "another user's link in a sticky shared directory", kForeign},
    {Target::Dangling, "dangling link", nullptr},
};

// Makes name what the case says, in a fresh directory "t" with the other
// files the case needs; false (and why) where this machine does not allow it.
bool makeTarget(const std::string &name, Target target, std::string &why) {
    // Every case starts from an empty t holding t/in, where the entries that links point at are
    // made.
    fs::remove_all("t");
    fs::create_directories("t/in");
    const std::string path = "t/" + name;
    switch (target) {
    case Target::Device:
    case Target::LinkToDevice: {
        const std::string node = target == Target::Device ? path : "t/in/node";
        // mknod of a character device needs privileges; where it fails the case is skipped with
        // the errno text.
        if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
            why = std::string("mknod: ") + std::strerror(errno) + " (needs root)";
            return false;
        }
        if (target == Target::LinkToDevice)
            fs::create_symlink("in/node", path);
        return true;
    }
    case Target::Fifo:
        return ::mkfifo(path.c_str(), 0666) == 0;
    case Target::LinkToFifo:
        // The link is made before its FIFO exists; a symlink may name a path not there yet.
        fs::create_symlink("in/fifo", path);
        return ::mkfifo("t/in/fifo", 0666) == 0;
    case Target::Directory:
        fs::create_directory(path);
        return true;
    case Target::LinkToDirectory:
        fs::create_symlink("in", path);
        return true;
    case Target::ReadOnly: {
        std::ofstream(path) << "old";
        // Only read bits are left for owner, group and others.
        fs::permissions(path,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        return true;
    }
    // t/in becomes world-writable and sticky; t/name leads to in/hop, which leads on to t/real,
    // and hop is given to uid 4242 so that it belongs to another user.
    case Target::ForeignLink:
        ::chmod("t/in", 01777);
        std::ofstream("t/real") << "old";
        fs::create_symlink("in/hop", path);
        fs::create_symlink("../real", "t/in/hop");
        if (::lchown("t/in/hop", 4242, 4242) != 0) {
            why = std::string("lchown: ") + std::strerror(errno) + " (needs root)";
            return false;
        }
        return true;
    case Target::Dangling:
        fs::create_symlink("in/new", path);
        return true;
    }
    // Not reached for any listed target.
    return false;
}

// Every entry below t, with what it is: a refused save must leave it as it was.
std::string describeTree() {
    std::vector<std::string> lines;
    for (const auto &e : fs::recursive_directory_iterator("t")) {
        // lstat, not stat, so each link is described as itself and not followed; st_rdev tells
        // device nodes apart.
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string line =
            e.path().string() + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_rdev);
        // Regular files add their contents, so a rewritten file with the same mode is still
        // caught.
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(e.path());
            line += " " + std::string(std::istreambuf_iterator<char>(in), {});
        }
        lines.push_back(line);
    }
    // Sorted so the order the iterator walks in cannot change the result.
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const auto &l : lines)
        all += l + "\n";
    return all;
}

// The three saves of the programs, each to t/<its file>: the reason it gave,
// or "" when it saved.
struct Saver {
    const char *file;
    std::function<std::string()> save;
    bool streams = false; // a FIFO or a device is a stream to it, not a file to replace
};

// What the render tool says of .wav to a stream: refused before it opens it.
const char kWavToStream[] = "format .wav wymaga przewijania pliku; potok, urządzenie i "
                            "standardowe wyjście przyjmują tylko .flac, .ogg, .opus, .mid, .tsf";

// A device, a FIFO or a link to either; the render tool refuses .wav into any of them with its own
// text.
bool isStream(Target t) {
    return t == Target::Device || t == Target::Fifo || t == Target::LinkToDevice ||
           t == Target::LinkToFifo;
}

} // namespace

TEST_F(Guards, ASaveReplacesOnlyARegularFileItMayWrite) {
    {
        // A short 8 kHz mono 16-bit WAV, the a.wav that s.tsf names, so the render tool has a real
        // sound to render.
        SF_INFO info{};
        info.channels = 1;
        info.samplerate = 8000;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE *f = sf_open("a.wav", SFM_WRITE, &info);
        short s[80] = {1000};
        sf_writef_short(f, s, 80);
        sf_close(f);
    }
    writeFile("s.tsf", "T 1 1 a.wav 10 ");
    const Saver savers[] = {
        {"Confing.tdf",
         [this]() -> std::string {
             clearOutput();
             // The config is saved into the current directory, so the save runs from inside t and
             // then returns.
             if (::chdir("t") != 0)
                 return "chdir";
             bool ok = SaveConfing();
             if (::chdir("..") != 0)
                 return "chdir ..";
             const std::string head =
                 "Nie udało się zapisać ustawień w pliku Confing.tdf!\nPowód: ";
             std::string o = out();
             if (ok)
                 return o.empty() ? "" : "saved, and said: " + o;
             // Anything but the known head followed by at least the closing full stop and newline
             // is reported as unexpected.
             if (o.rfind(head, 0) != 0 || o.size() < head.size() + 2)
                 return "unexpected: " + o;
             // Cuts the head and the final full stop and newline, leaving the reason as kSaveCases
             // holds it.
             return o.substr(head.size(), o.size() - head.size() - 2); // less ".\n"
         }},
        {"song.tsf",
         []() -> std::string {
             const std::string dzwieki[] = {"a.wav"};
             const std::int64_t pauzy[] = {10};
             int powod = 0;
             // Saved as t/song, so the target the case made at t/song.tsf is the one written; a
             // failure's code is turned into its reason text.
             return ZapiszUtwor("t/song", "T", "1", 1, dzwieki, pauzy, &powod) ? ""
                                                                               : OpisBledu(powod);
         }},
        {"out.wav",
         []() -> std::string {
             testing_support::ChildOptions o;
             o.argv = {RENDER_BIN, "s.tsf", "t/out.wav"};
             o.env = testing_support::currentEnvironment();
             // A UTF-8 locale for the tool's messages, turned into code page 852 to compare with
             // the expected texts.
             o.env["LC_ALL"] = "C.UTF-8";
             auto r = testing_support::runChild(o);
             r.err = platform::utf8ToCp852(r.err);
             const std::string name = "brzdekomat-render: t/out.wav: ";
             // Exit 1 is a failed create with its own lead; exit 2 puts the reason straight after
             // the file name.
             const std::string head = r.status == 1 ? name + "nie można utworzyć pliku: " : name;
             if (r.status == 0)
                 return r.err.empty() ? "" : "saved, and said: " + r.err;
             if ((r.status != 1 && r.status != 2) || r.err.rfind(head, 0) != 0)
                 return "unexpected status " + std::to_string(r.status) + ": " + r.err;
             // The final newline is dropped; any other status or lead is reported as unexpected.
             return r.err.substr(head.size(), r.err.size() - head.size() - 1);
         },
         true},
    };
    for (const Saver &saver : savers) {
        for (const SaveCase &c : kSaveCases) {
            SCOPED_TRACE(std::string(saver.file) + " as a " + c.what);
            std::string why;
            // A case this machine cannot build is printed as skipped instead of failing the test.
            if (!makeTarget(saver.file, c.target, why)) {
                ASSERT_FALSE(why.empty());
                std::cout << "[ skipped  ] " << saver.file << " as a " << c.what << ": " << why
                          << "\n";
                continue;
            }
            // A refused save must leave every mode, device number and content under t as it was.
            const std::string before = describeTree();
            std::string said = saver.save();
            if (c.reason) {
                // For the render tool all four stream targets give the .wav refusal in place of
                // the general reason.
                EXPECT_EQ(said, saver.streams && isStream(c.target) ? kWavToStream : c.reason);
                EXPECT_EQ(describeTree(), before) << "nothing is written or left behind";
            } else {
                EXPECT_EQ(said, "");
                // A save through a dangling link creates the file it names and keeps the link.
                EXPECT_TRUE(fs::is_symlink("t/" + std::string(saver.file)));
                EXPECT_TRUE(fs::is_regular_file("t/in/new"));
            }
        }
    }
    fs::remove_all("t");
}

// --- Signals with saves under way ----------------------------------------------

namespace {

// Entries of dir other than the ones named.
std::vector<std::string> leftIn(const std::string &dir, std::vector<std::string> keep = {}) {
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(dir)) {
        // Every other entry is returned, so an empty list means nothing unexpected is left.
        std::string n = e.path().filename();
        if (std::find(keep.begin(), keep.end(), n) == keep.end())
            left.push_back(n);
    }
    return left;
}

} // namespace

// The program on a terminal, with two saves under way, ended by a signal:
// every temporary file goes, the terminal is given back, and the signal's
// own end follows (for SIGTERM the shell's status 143), once.
TEST_F(Guards, AnEndingSignalRemovesEveryTemporaryFileAndGivesTheTerminalBack) {
    // Each of the three ending signals in turn, each in a fresh child on its own terminal.
    for (int sig : {SIGTERM, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        fs::remove_all("d");
        fs::create_directory("d");
        int master = -1;
        // forkpty gives the child a terminal, so its console set-up runs for real and its
        // restoring can be read from the master side.
        pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none); // SIGQUIT dumps no core here
            ::setenv("TERM", "xterm", 1);
            platform::setClock(nullptr); // the terminal's waits run on real time
            platform::initConsole();
            // Written after the console set-up; the sequence that leaves the alternate screen must
            // come after it.
            std::cout << "on the screen" << std::flush;
            platform::TempFile a, b;
            if (a.create("d/one.tsf") != 0 || b.create("d/two.tsf") != 0)
                ::_exit(1);
            // Both temporary files must exist before the signal, or finding none afterwards would
            // prove nothing.
            if (leftIn("d").size() != 2)
                ::_exit(2);
            ::raise(sig);
            ::_exit(3);
        }
        std::string screen;
        char buf[4096];
        // Reads everything the child put on the screen until its side closes and read gives 0 or
        // an error.
        for (;;) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            screen.append(buf, static_cast<std::size_t>(n));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        termios after{};
        ASSERT_EQ(::tcgetattr(master, &after), 0);
        ::close(master);
        // Ended by the signal, not by an exit; the exit status printed on failure tells which step
        // stopped it.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(leftIn("d"), std::vector<std::string>{}) << "both temporary files removed";
        // Canonical mode and echo on again mean the terminal's settings were given back.
        EXPECT_TRUE((after.c_lflag & ICANON) && (after.c_lflag & ECHO)) << "line mode is back";
        // The xterm sequence that leaves the alternate screen.
        const std::string leave = "\x1b[?1049l";
        ASSERT_NE(screen.find("on the screen"), std::string::npos) << screen;
        EXPECT_NE(screen.find(leave, screen.find("on the screen")), std::string::npos)
            << "the alternate screen is left";
        // The first and last places are the same, so the sequence was written exactly once.
        EXPECT_EQ(screen.find(leave), screen.rfind(leave)) << "restored once";
    }
}

// A temporary file that a killed process left beside a song goes at the next
// save of that song; one whose process may still be alive stays.
TEST_F(Guards, ASaveRemovesTheTemporaryFilesOfDeadProcessesOnly) {
    // A child that exits at once and is reaped gives a pid with no process behind it.
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = "song.tsf." + std::to_string(gone) + "-abc123";
    // The test's parent is alive, so a temporary file under its pid must stay.
    const std::string alive = "song.tsf." + std::to_string(::getppid()) + "-abc123";
    // Names close to the pattern but not of it: a .bak ending, a tag not six characters long and
    // another song's file; none may go.
    const std::string other[] = {"song.tsf.bak", "song.tsf.1-toolong1", "other.tsf.1-abc123"};
    writeFile(dead, "half");
    writeFile(alive, "half");
    for (const auto &o : other)
        writeFile(o, "x");
    const std::string dzwieki[] = {"a.wav"};
    const std::int64_t pauzy[] = {10};
    // Saving song.tsf is what sweeps away its dead process's leftover.
    ASSERT_TRUE(ZapiszUtwor("song", "T", "1", 1, dzwieki, pauzy));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive));
    for (const auto &o : other)
        EXPECT_TRUE(fs::exists(o)) << o;
}
