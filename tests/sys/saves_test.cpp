// What a save may replace: only a regular file it may write, never through a
// device, a FIFO or another user's link; and the temporary files that killed
// processes left behind.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "formats/songfile.h"
#include "settings/config.h"
#include "support/harness.h"
#include "support/process.h"
#include "support/screens.h"
#include "sys/reason.h"
#include "text/charset.h"

namespace fs = std::filesystem;
using testing_support::ScreenTest;

class Guards : public ScreenTest {};

namespace {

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

const char *const kNotRegular = "to nie jest zwykły plik (to potok, urządzenie lub gniazdo)";
const char *const kReadOnly = "plik jest tylko do odczytu (prawo zapisu przywróci chmod u+w)";
const char *const kForeign = "to dowiązanie symboliczne leży w katalogu wspólnym (jak /tmp) i "
                             "należy do innego użytkownika; program nie pójdzie za nim";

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
    fs::remove_all("t");
    fs::create_directories("t/in");
    const std::string path = "t/" + name;
    switch (target) {
    case Target::Device:
    case Target::LinkToDevice: {
        const std::string node = target == Target::Device ? path : "t/in/node";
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
        fs::permissions(path,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        return true;
    }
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
    return false;
}

// Every entry below t, with what it is: a refused save must leave it as it was.
std::string describeTree() {
    std::vector<std::string> lines;
    for (const auto &e : fs::recursive_directory_iterator("t")) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string line =
            e.path().string() + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_rdev);
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(e.path());
            line += " " + std::string(std::istreambuf_iterator<char>(in), {});
        }
        lines.push_back(line);
    }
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

bool isStream(Target t) {
    return t == Target::Device || t == Target::Fifo || t == Target::LinkToDevice ||
           t == Target::LinkToFifo;
}

} // namespace

TEST_F(Guards, ASaveReplacesOnlyARegularFileItMayWrite) {
    {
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
             if (::chdir("t") != 0)
                 return "chdir";
             bool ok = SaveConfing();
             if (::chdir("..") != 0)
                 return "chdir ..";
             const std::string head = testing_support::kConfingNotSaved + "Powód: ";
             std::string o = out();
             if (ok)
                 return o.empty() ? "" : "saved, and said: " + o;
             if (o.rfind(head, 0) != 0 || o.size() < head.size() + 2)
                 return "unexpected: " + o;
             return o.substr(head.size(), o.size() - head.size() - 2); // less ".\n"
         }},
        {"song.tsf",
         []() -> std::string {
             const std::string dzwieki[] = {"a.wav"};
             const std::int64_t pauzy[] = {10};
             int powod = 0;
             return ZapiszUtwor("t/song", "T", "1", 1, dzwieki, pauzy, &powod) ? ""
                                                                               : OpisBledu(powod);
         }},
        {"out.wav",
         []() -> std::string {
             testing_support::ChildOptions o;
             o.argv = {RENDER_BIN, "s.tsf", "t/out.wav"};
             o.env = testing_support::currentEnvironment();
             o.env["LC_ALL"] = "C.UTF-8";
             auto r = testing_support::runChild(o);
             r.err = platform::utf8ToCp852(r.err);
             const std::string name = "brzdekomat-render: t/out.wav: ";
             const std::string head = r.status == 1 ? name + "nie można utworzyć pliku: " : name;
             if (r.status == 0)
                 return r.err.empty() ? "" : "saved, and said: " + r.err;
             if ((r.status != 1 && r.status != 2) || r.err.rfind(head, 0) != 0)
                 return "unexpected status " + std::to_string(r.status) + ": " + r.err;
             return r.err.substr(head.size(), r.err.size() - head.size() - 1);
         },
         true},
    };
    for (const Saver &saver : savers) {
        for (const SaveCase &c : kSaveCases) {
            SCOPED_TRACE(std::string(saver.file) + " as a " + c.what);
            std::string why;
            if (!makeTarget(saver.file, c.target, why)) {
                ASSERT_FALSE(why.empty());
                std::cout << "[ skipped  ] " << saver.file << " as a " << c.what << ": " << why
                          << "\n";
                continue;
            }
            const std::string before = describeTree();
            std::string said = saver.save();
            if (c.reason) {
                EXPECT_EQ(said, saver.streams && isStream(c.target) ? kWavToStream : c.reason);
                EXPECT_EQ(describeTree(), before) << "nothing is written or left behind";
            } else {
                EXPECT_EQ(said, "");
                EXPECT_TRUE(fs::is_symlink("t/" + std::string(saver.file)));
                EXPECT_TRUE(fs::is_regular_file("t/in/new"));
            }
        }
    }
    fs::remove_all("t");
}

// A temporary file that a killed process left beside a song goes at the next
// save of that song; one whose process may still be alive stays.
TEST_F(Guards, ASaveRemovesTheTemporaryFilesOfDeadProcessesOnly) {
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = "song.tsf." + std::to_string(gone) + "-abc123";
    const std::string alive = "song.tsf." + std::to_string(::getppid()) + "-abc123";
    const std::string other[] = {"song.tsf.bak", "song.tsf.1-toolong1", "other.tsf.1-abc123"};
    writeFile(dead, "half");
    writeFile(alive, "half");
    for (const auto &o : other)
        writeFile(o, "x");
    const std::string dzwieki[] = {"a.wav"};
    const std::int64_t pauzy[] = {10};
    ASSERT_TRUE(ZapiszUtwor("song", "T", "1", 1, dzwieki, pauzy));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive));
    for (const auto &o : other)
        EXPECT_TRUE(fs::exists(o)) << o;
}
