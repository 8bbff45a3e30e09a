/*
 * Turns the arguments after the program's name into an action and carries it out before the usual
 * start. handle asks parse for the action. Help and version texts are converted from code page 852
 * into the locale's charset and written with put. A wrong argument gets a one-line refusal and
 * status 2. --demo goes to startDemo, which finds the demo beside the executable, picks the user's
 * copy with userDemoDir, fills it with copyDemo (one copyOne per missing file), enters it and
 * queues its location for the shutdown.
 */
#include "shell/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include "build_info.h"
#include "shell/screen.h"
#include "text/charset.h"
#include "text/controls.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

// Where the installed demo lies relative to the installed executable.
#ifndef BRZDEKOMAT_DEMO_FROM_BIN
#define BRZDEKOMAT_DEMO_FROM_BIN "../share/brzdekomat/demo"
#endif

// The top-level files copyDemo looks for; any of them the source lacks is skipped.
const char *const kDataFiles[] = {"Keys.tdf",    "Levels.tdf",   "Bank.tdf",
                                  "Confing.tdf", "piosenka.tsf", "oda.tsf"};

// Writes all of text; false when the stream refuses it (a full disk, a
// closed pipe).
bool put(std::FILE *f, const std::string &text) {
    // A short write counts as failure, and the flush makes an error in buffered output show here
    // rather than at exit.
    return std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
}

// An argument as the user typed it, on one line.
std::string shown(const std::string &arg) {
    std::string out;
    // Each byte platform::isControl flags becomes '?'; other bytes, including those of multi-byte
    // letters, pass unchanged.
    for (unsigned char c : arg)
        out += platform::isControl(c) ? '?' : static_cast<char>(c);
    return out;
}

// A non-empty HOME wins; otherwise the password entry of the real user. An empty result makes
// userDemoDir return an empty path.
std::string homeDirectory() {
    const char *home = std::getenv("HOME");
    if (home && *home)
        return home;
    const passwd *pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

std::optional<CopyFailure> copyOne(const fs::path &from, const fs::path &to) {
    std::error_code ec;
    // Any entry already at to, even a dangling symlink, counts as present and is left as it is.
    if (fs::symlink_status(to, ec).type() != fs::file_type::not_found)
        return std::nullopt; // the user's own, or copied before
    fs::create_directories(to.parent_path(), ec);
    if (ec)
        return CopyFailure{"Nie można utworzyć katalogu ", to.parent_path(), ec.message()};
    // The copy goes to to.part and is then renamed onto to, so to appears only when complete.
    // overwrite_existing only replaces a .part left by an earlier run.
    fs::path part = to;
    part += ".part";
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
    // Owner read and write are added, so a copy of a read-only installed file can later be
    // rewritten, as Confing.tdf is by a save.
    if (!ec)
        fs::permissions(part, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                        ec);
    if (!ec)
        fs::rename(part, to, ec);
    // On any failure the .part is removed and to stays absent.
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return CopyFailure{"Nie można skopiować ", from, ec.message()};
    }
    return std::nullopt;
}

// Returns 1 after a message on stderr, or -1 to start as usual in the demo. Messages are kept in
// code page 852 and converted; paths and system reasons are written as they are.
int startDemo() {
    std::error_code ec;
    // If the link cannot be read, no demo is looked for, and the message lists the candidates
    // built from whatever exe holds.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    std::optional<fs::path> demo = ec ? std::nullopt : findDemo(exe);
    const std::string codeset = localeCodeset();
    if (!demo) {
        std::string where;
        for (const fs::path &p : demoCandidates(exe))
            where += " " + p.string();
        put(stderr,
            toCharset("brzdekomat: nie znaleziono dema (szukano w:", codeset) + where + ")\n");
        return 1;
    }
    fs::path dst = userDemoDir(std::getenv("XDG_DATA_HOME"), homeDirectory());
    if (dst.empty()) {
        put(stderr, toCharset("brzdekomat: nie wiadomo, gdzie skopiować demo: brak HOME i "
                              "XDG_DATA_HOME\n",
                              codeset));
        return 1;
    }
    std::optional<CopyFailure> failure = copyDemo(*demo, dst);
    // The directory is entered only after a successful copy. The program works in the current
    // directory, so the demo's files become the ones it reads and writes.
    if (!failure && ::chdir(dst.c_str()) != 0)
        failure = CopyFailure{"Nie można wejść do ", dst, std::strerror(errno)};
    if (failure) {
        put(stderr, "brzdekomat: " + toCharset(failure->what, codeset) + failure->path.string() +
                        ": " + failure->reason + "\n");
        return 1;
    }
    // Said at the end, on the user's own screen, where it stays: that is when
    // the songs just recorded are looked for.
    PowiedzNaKoniec(demoLine(dst));
    return -1;
}

} // namespace

// Exactly one recognised argument is accepted: "--help --version" is Wrong, although each alone is
// valid.
Action parse(const std::vector<std::string> &args) {
    if (args.empty())
        return Action::Start;
    if (args.size() > 1)
        return Action::Wrong;
    if (args[0] == "--help" || args[0] == "-h")
        return Action::Help;
    if (args[0] == "--version")
        return Action::Version;
    if (args[0] == "--demo")
        return Action::Demo;
    return Action::Wrong;
}

std::string helpText() {
    return "Użycie: brzdekomat [--demo | --help | --version]\n"
           "\n"
           "Brzdekomat zamienia klawiaturę komputera w fortepian: klawisze grają dźwięki\n"
           "przypisane im w mapie klawiszy, poziom po poziomie. Kreator melodii nagrywa\n"
           "to, co grasz, razem z rytmem, do pliku piosenki (.tsf), a odtwarzanie gra go\n"
           "tak, jak został zagrany. Wszystkie teksty programu są po polsku.\n"
           "\n"
           "Program pracuje w bieżącym katalogu: czyta z niego Keys.tdf (mapa klawiszy),\n"
           "Levels.tdf (poziomy) i Confing.tdf (ustawienia), zapisuje w nim Confing.tdf,\n"
           "piosenki i dziennik Log.txt. Bez pliku Keys.tdf nie wystartuje.\n"
           "\n"
           "  --demo     kopiuje dołączone demo do $XDG_DATA_HOME/brzdekomat/demo\n"
           "             (domyślnie ~/.local/share/brzdekomat/demo), jeśli go tam nie ma,\n"
           "             nigdy nie nadpisując Confing.tdf ani piosenek, i startuje w nim\n"
           "  -h, --help wypisuje ten opis\n"
           "  --version  wypisuje nazwę i wersję programu\n"
           "\n"
           "Bez argumentów program startuje w bieżącym katalogu. Więcej: man brzdekomat\n";
}

std::string versionText() {
    // An empty build string leaves out the parenthesised part.
    std::string build = BRZDEKOMAT_BUILD;
    return std::string("brzdekomat ") + BRZDEKOMAT_VERSION +
           (build.empty() ? "" : " (" + build + ")") + "\nLicencja MIT.\n";
}

std::string toCharset(std::string_view cp852, const std::string &codeset) {
    return platform::Charset(codeset).fromCp852(cp852);
}

std::string localeCodeset() {
    platform::initLocale();
    return platform::localeCharset();
}

std::vector<fs::path> demoCandidates(const fs::path &exe) {
    fs::path bin = exe.parent_path();
    // The installed place comes first, normalised so "bin/../share/…" reads as a plain path. The
    // build tree's demo sits right beside the executable.
    return {(bin / BRZDEKOMAT_DEMO_FROM_BIN).lexically_normal(), bin / "demo"};
}

// A directory counts as the demo only if it holds Keys.tdf, which the program needs to start. An
// error while checking counts as absent.
std::optional<fs::path> findDemo(const fs::path &exe) {
    for (const fs::path &dir : demoCandidates(exe)) {
        std::error_code ec;
        if (fs::is_regular_file(dir / "Keys.tdf", ec))
            return dir;
    }
    return std::nullopt;
}

std::string demoLine(const fs::path &dir) {
    // The path on a line of its own, where no wrap at column 80 breaks it.
    return "Demo i zapisane w nim piosenki są w katalogu:\n" + platform::pathToShow(dir.string());
}

// Only an absolute XDG_DATA_HOME is taken. XDG_DATA_HOME "data" with HOME "/home/u" gives
// /home/u/.local/share/brzdekomat/demo.
fs::path userDemoDir(const char *xdgDataHome, const std::string &home) {
    fs::path base;
    if (xdgDataHome && xdgDataHome[0] == '/')
        base = xdgDataHome;
    else if (!home.empty())
        base = fs::path(home) / ".local" / "share";
    else
        return {};
    return base / "brzdekomat" / "demo";
}

std::optional<CopyFailure> copyDemo(const fs::path &src, const fs::path &dst) {
    std::error_code ec;
    fs::create_directories(dst, ec);
    if (ec)
        return CopyFailure{"Nie można utworzyć katalogu ", dst, ec.message()};
    std::vector<fs::path> files(std::begin(kDataFiles), std::end(kDataFiles));
    if (fs::is_directory(src / "sounds", ec)) {
        // Files under sounds/ are kept as paths relative to src, so each lands at the same
        // relative path under dst.
        for (auto it = fs::recursive_directory_iterator(src / "sounds", ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // The build's own marks (.made) are no part of the demo.
            if (it->path().filename().string().starts_with("."))
                continue;
            if (it->is_regular_file())
                files.push_back(it->path().lexically_relative(src));
        }
        // A read error anywhere in the walk ends it before any file is copied.
        if (ec)
            return CopyFailure{"Nie można odczytać ", src / "sounds", ec.message()};
    }
    // The first failure stops the remaining copies. Files already copied stay, and a later run
    // fills in only what is missing.
    for (const fs::path &rel : files) {
        // A source file that cannot be checked counts as absent and is skipped.
        if (!fs::exists(src / rel, ec))
            continue;
        if (auto failure = copyOne(src / rel, dst / rel))
            return failure;
    }
    return std::nullopt;
}

int handle(const std::vector<std::string> &args) {
    switch (parse(args)) {
    case Action::Start:
        return -1;
    case Action::Help:
    case Action::Version: {
        // parse is called again to tell Help from Version; it gives the same answer for the same
        // arguments.
        std::string text = parse(args) == Action::Help ? helpText() : versionText();
        // Status 0 only if the whole text reached stdout; otherwise 1.
        if (put(stdout, toCharset(text, localeCodeset())))
            return 0;
        put(stderr, std::string("brzdekomat: ") + std::strerror(errno) + "\n");
        return 1;
    }
    case Action::Demo:
        return startDemo();
    case Action::Wrong:
        break;
    }
    const std::string codeset = localeCodeset();
    // Too many arguments are not echoed. A single unknown one is echoed through shown.
    std::string line = args.size() > 1 ? toCharset("brzdekomat: za dużo argumentów", codeset)
                                       : toCharset("brzdekomat: nieznany argument '", codeset) +
                                             shown(args[0]) + "'";
    put(stderr, line + toCharset(" (opis użycia: brzdekomat --help)\n", codeset));
    // Status 2 marks a usage error, apart from the 1 of a failure.
    return 2;
}

} // namespace cli
