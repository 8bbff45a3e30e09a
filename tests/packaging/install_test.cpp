// cmake --install into a temporary prefix: what lands where, and that the
// installed program finds its installed demo; cpack -G DEB and its checks.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/e2e.h"
#include "support/process.h"
#include "support/screens.h"

namespace fs = std::filesystem;
using testing_support::Session;
using testing_support::slurp;
using testing_support::TempDir;

namespace {

// Every sound file the demo names: the key map's and the arrow slots'.
std::set<std::string> demoSounds() {
    std::set<std::string> names;
    std::istringstream keys(slurp(fs::path(DEMO_SOURCE_DIR) / "Keys.tdf"));
    int n = 0;
    keys >> n;
    for (int i = 0; i < n; ++i) {
        std::string file, level;
        char key;
        keys >> file >> key >> level;
        names.insert(file);
    }
    std::istringstream config(slurp(fs::path(DEMO_SOURCE_DIR) / "Confing.tdf"));
    std::string field;
    for (int i = 0; config >> field; ++i)
        if (i >= 3 && i < 7 && field != "0")
            names.insert(field);
    return names;
}

// A file compressed as Debian wants it (gzip -9n: no name, no time stamp),
// uncompressed.
std::string gunzipped(const fs::path &p) {
    const std::string raw = slurp(p);
    EXPECT_GE(raw.size(), 10u) << p;
    if (raw.size() < 10)
        return "";
    EXPECT_EQ(raw.substr(0, 2), "\x1f\x8b") << p;
    EXPECT_EQ(raw[3] & 0x08, 0) << p << ": the original name is kept";
    EXPECT_EQ(raw.substr(4, 4), std::string(4, '\0')) << p << ": a time stamp is kept";
    EXPECT_EQ(raw[8], 2) << p << ": not the strongest compression";
    testing_support::Ran gunzip = testing_support::runHere({"/usr/bin/gzip", "-dc", p.string()});
    EXPECT_EQ(gunzip.status, 0) << p << ": " << gunzip.err;
    return gunzip.out;
}

struct Installed : TempDir {
    Installed() {
        testing_support::Ran r = testing_support::runHere(
            {CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", path().string()});
        status = r.status;
        log = r.out + r.err;
    }
    int status;
    std::string log;
};

} // namespace

TEST(Install, PutsTheProgramsDemoManPagesCompletionsAndDocumentsInPlace) {
    Installed p;
    ASSERT_EQ(p.status, 0) << p.log;
    for (const char *program : {"brzdekomat", "brzdekomat-render"}) {
        struct stat st {};
        ASSERT_EQ(stat((p.path() / "bin" / program).c_str(), &st), 0) << program;
        EXPECT_TRUE(st.st_mode & S_IXOTH) << program;
    }

    const fs::path demo = p.path() / "share/brzdekomat/demo";
    for (const char *f : {"Keys.tdf", "Levels.tdf", "Confing.tdf", "piosenka.tsf"})
        EXPECT_EQ(slurp(demo / f), slurp(fs::path(DEMO_SOURCE_DIR) / f))
            << f << ": the sources' file, not what a player left in build/demo";
    std::set<std::string> want = demoSounds();
    ASSERT_FALSE(want.empty());
    for (const std::string &s : want)
        EXPECT_TRUE(fs::is_regular_file(demo / s)) << s;
    // The bank as the build made it, without the build's own marks.
    auto listing = [](const fs::path &dir) {
        std::set<std::string> names;
        for (auto &e : fs::recursive_directory_iterator(dir))
            names.insert(e.path().lexically_relative(dir).string());
        return names;
    };
    std::set<std::string> built;
    for (const std::string &name : listing(fs::path(DEMO_BUILD_DIR) / "sounds"))
        if (fs::path(name).extension() == ".flac")
            built.insert(name);
    EXPECT_EQ(listing(demo / "sounds"), built);

    const fs::path share = p.path() / "share";
    // The man pages, the Polish ones where man-db looks for a locale's translations.
    const struct {
        const char *installed, *source;
    } pages[] = {{"man1/brzdekomat.1.gz", "brzdekomat.1"},
                 {"man1/brzdekomat-render.1.gz", "brzdekomat-render.1"},
                 {"pl/man1/brzdekomat.1.gz", "pl/brzdekomat.1"},
                 {"pl/man1/brzdekomat-render.1.gz", "pl/brzdekomat-render.1"}};
    for (const auto &page : pages)
        EXPECT_EQ(gunzipped(share / "man" / page.installed),
                  slurp(fs::path(SOURCE_DIR) / "man" / page.source))
            << page.installed;
    EXPECT_EQ(slurp(share / "doc/brzdekomat/README.md"), slurp(fs::path(SOURCE_DIR) / "README.md"));
    // Each package's documents: the copyright with the licence, and the changelog.
    for (const char *package : {"brzdekomat", "brzdekomat-data"}) {
        SCOPED_TRACE(package);
        const fs::path doc = share / "doc" / package;
        const std::string copyright = slurp(doc / "copyright");
        EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/"
                                  "copyright-format/1.0/\n",
                                  0),
                  0u);
        EXPECT_NE(copyright.find("\nLicense: Expat\n Permission is hereby granted"),
                  std::string::npos);
        EXPECT_NE(copyright.find("\n .\n THE SOFTWARE IS PROVIDED"), std::string::npos);
        EXPECT_EQ(gunzipped(doc / "changelog.gz")
                      .rfind(std::string("brzdekomat (") + PROJECT_VERSION + ") unstable;", 0),
                  0u);
    }
    // The demo's sounds are rendered from a SoundFont: its source and authors
    // are credited where the sounds are.
    const std::string dataCopyright = slurp(share / "doc/brzdekomat-data/copyright");
    EXPECT_NE(dataCopyright.find("musescore-general-soundfont-small"), std::string::npos);
    EXPECT_NE(dataCopyright.find("\nFiles: usr/share/brzdekomat/demo/sounds/*\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(share / "doc/brzdekomat/LICENSE")) << "the copyright holds it";
    for (const char *program : {"brzdekomat", "brzdekomat-render"})
        EXPECT_EQ(slurp(share / "bash-completion/completions" / program),
                  slurp(fs::path(SOURCE_DIR) / "packaging/completions" / program))
            << program;
}

TEST(Install, TheInstalledProgramStartsItsInstalledDemo) {
    Installed p;
    ASSERT_EQ(p.status, 0) << p.log;
    TempDir cwd, home;
    const std::string bin = (p.path() / "bin/brzdekomat").string();
    {
        Session s(cwd.path(), {{"HOME", home.path().string()}}, false, {"--version"}, bin);
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(s.out().rfind(std::string("brzdekomat ") + PROJECT_VERSION, 0), 0u);
    }
    Session s(cwd.path(), {{"HOME", home.path().string()}}, false, {"--demo"}, bin);
    ASSERT_NE(s.waitFor(testing_support::kMainMenuEnd), std::string::npos) << s.out() << s.err();
    s.type("0\n");
    EXPECT_EQ(s.finish(), 0);
    const fs::path copy = home.path() / ".local/share/brzdekomat/demo";
    for (const char *f : {"Keys.tdf", "Levels.tdf", "Confing.tdf", "piosenka.tsf"})
        EXPECT_EQ(slurp(copy / f), slurp(p.path() / "share/brzdekomat/demo" / f)) << f;
    for (const std::string &snd : demoSounds())
        EXPECT_TRUE(fs::is_regular_file(copy / snd)) << snd;
}

// man(1) as a user runs it, on the installed pages only: the Polish page
// under a Polish locale, the English one under any other.
TEST(Install, ManShowsThePolishPagesUnderAPolishLocaleAndTheEnglishOnesElsewhere) {
    Installed p;
    ASSERT_EQ(p.status, 0) << p.log;
    const std::string manpath = (p.path() / "share/man").string();
    // A heading with a Polish letter, in UTF-8 as man writes it (the sources
    // of the tests are compiled to code page 852).
    const char *const zobaczTakze = "\nZOBACZ TAK\xc5\xbb"
                                    "E\n";
    const struct {
        const char *lang, *dir, *heading;
    } cases[] = {{"pl_PL.UTF-8", "/pl/man1/", zobaczTakze}, {"C.UTF-8", "/man1/", "\nSEE ALSO\n"}};
    for (const auto &c : cases)
        for (const char *page : {"brzdekomat", "brzdekomat-render"}) {
            SCOPED_TRACE(std::string(c.lang) + " " + page);
            auto man = [&](const std::string &option) {
                testing_support::ChildOptions o;
                o.argv = {"/usr/bin/man"};
                if (!option.empty())
                    o.argv.push_back(option);
                o.argv.push_back(page);
                o.env = {{"PATH", "/usr/bin:/bin"},
                         {"LANG", c.lang},
                         {"MANPATH", manpath},
                         {"MANPAGER", "cat"},
                         {"MANWIDTH", "80"}};
                return testing_support::runChild(o);
            };
            const testing_support::Ran where = man("-w");
            ASSERT_EQ(where.status, 0) << where.err;
            EXPECT_EQ(where.out, manpath + c.dir + page + ".1.gz\n")
                << where.err << "(tools/install-deps generates the pl_PL.UTF-8 locale)";
            const testing_support::Ran shown = man("");
            EXPECT_EQ(shown.status, 0) << shown.err;
            EXPECT_NE(shown.out.find(c.heading), std::string::npos) << shown.out;
        }
}

namespace {

// cpack -G DEB of the build tree into dir, with hidden (a path) made a file
// that cannot run, in a mount namespace of this run only, as on a system
// without it. No project is installed: whatever happens, the build tree is
// not built again while other tests run.
testing_support::Ran cpackInto(const fs::path &dir, const std::string &hidden) {
    const std::string blank = (dir / "blank").string();
    std::ofstream(blank).put('\n');
    const std::string cpack =
        std::string("exec '") + CPACK_COMMAND + "' -G DEB --config '" + BUILD_DIR +
        "/CPackConfig.cmake' -D CPACK_INSTALL_CMAKE_PROJECTS= -B '" + dir.string() + "'";
    return testing_support::runHere({"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                                     "mount --bind '" + blank + "' '" + hidden + "' && " + cpack},
                                    BUILD_DIR);
}

std::vector<fs::path> debs(const fs::path &dir) {
    std::vector<fs::path> found;
    for (auto &e : fs::directory_iterator(dir))
        if (e.path().extension() == ".deb")
            found.push_back(e.path());
    return found;
}

// Whether this run may make a mount namespace of its own (root, unshare).
bool canHide() {
    return testing_support::runHere({"/usr/bin/unshare", "-m", "/bin/true"}).status == 0;
}

} // namespace

// Without dpkg-shlibdeps CPack would make a package that needs no library.
TEST(Package, CpackStopsAndNamesTheRemedyWhenAToolIsMissing) {
    if (!canHide())
        GTEST_SKIP() << "needs a mount namespace (root and unshare) to hide a tool";
    for (const char *tool : {"/usr/bin/dpkg-shlibdeps", "/usr/bin/file"}) {
        SCOPED_TRACE(tool);
        ASSERT_TRUE(fs::exists(tool)) << "tools/install-deps installs it";
        TempDir out;
        testing_support::Ran r = cpackInto(out.path(), tool);
        EXPECT_NE(r.status, 0) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find("tools/install-deps package"), std::string::npos)
            << r.out << r.err;
        EXPECT_TRUE(debs(out.path()).empty()) << "a package was made";
    }
}

// A build directory configured before dpkg-dev was installed holds programs
// built without Debian's hardening flags: cpack refuses them, unless the
// user chose so.
TEST(Package, CpackRefusesProgramsLeftUnhardenedForWantOfDpkgBuildflags) {
    if (!canHide())
        GTEST_SKIP() << "needs a mount namespace (root and unshare) to hide a tool";
    struct Case {
        bool hiddenAtConfigure;
        const char *hardening; // -D value, or empty
        bool refused;
    } cases[] = {{true, "", true}, {true, "OFF", false}, {false, "", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.hiddenAtConfigure ? "hidden" : "there") + " " + c.hardening);
        TempDir tree;
        const std::string blank = (tree.path() / "blank").string();
        std::ofstream(blank).put('\n');
        std::string configure = std::string("'") + CMAKE_COMMAND + "' -S '" + SOURCE_DIR +
                                "' -B '" + (tree.path() / "b").string() + "' -DBUILD_TESTING=OFF";
        if (*c.hardening)
            configure += std::string(" -DBRZDEKOMAT_HARDENING=") + c.hardening;
        if (c.hiddenAtConfigure)
            configure = "mount --bind '" + blank + "' /usr/bin/dpkg-buildflags && " + configure;
        testing_support::Ran made = testing_support::runHere(
            {"/usr/bin/unshare", "-m", "/bin/sh", "-c", configure + " >/dev/null"});
        ASSERT_EQ(made.status, 0) << made.err;
        testing_support::Ran r = testing_support::runHere(
            {CPACK_COMMAND, "-G", "DEB", "--config", (tree.path() / "b/CPackConfig.cmake").string(),
             "-D", "CPACK_INSTALL_CMAKE_PROJECTS=", "-B", (tree.path() / "out").string()});
        const bool said = (r.out + r.err).find("without Debian's hardening") != std::string::npos;
        EXPECT_EQ(said, c.refused) << r.out << r.err;
        EXPECT_EQ(r.status != 0, c.refused) << r.out << r.err;
    }
}
