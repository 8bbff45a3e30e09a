// How many writes a screen takes to reach the terminal: the real program
// under strace on a pseudo-terminal. A screen goes out in one write, so that
// a slow link (ssh, a serial line) never shows it in pieces; a loader's lines
// a screenful at a time.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/wav.h"
#include "term/terminfo.h"

using testing_support::Session;
using testing_support::TempDir;

namespace {

std::string straceProgram() {
    for (const char *p : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
        if (std::filesystem::exists(p))
            return p;
    return "";
}

// What strace saw written to standard output, a write at a time (-xx gives
// every byte as \xNN).
std::vector<std::string> writesToTheTerminal(const std::string &trace) {
    std::vector<std::string> writes;
    std::ifstream f(trace);
    const std::string call = " write(1, \"";
    for (std::string line; std::getline(f, line);) {
        std::size_t i = line.find(call);
        if (i == std::string::npos)
            continue;
        std::string w;
        for (i += call.size(); i + 4 <= line.size() && line.compare(i, 2, "\\x") == 0; i += 4)
            w += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
        writes.push_back(w);
    }
    return writes;
}

// The writes that carry any of the bytes [from, to) of everything written.
int writesOf(const std::vector<std::string> &writes, std::size_t from, std::size_t to) {
    int n = 0;
    std::size_t at = 0;
    for (const std::string &w : writes) {
        if (at < to && at + w.size() > from)
            ++n;
        at += w.size();
    }
    return n;
}

// Where a screen begins: the colours set before its clearing (for its
// letters, its background and the clearing itself), then the clearing.
std::size_t screenStart(const std::string &all, const std::string &clear, std::size_t before) {
    std::size_t at = all.rfind(clear, before);
    while (at != std::string::npos && at > 0 && all[at - 1] == 'm') {
        std::size_t esc = all.rfind("\x1b[", at - 1);
        if (esc == std::string::npos || all.find_first_not_of("0123456789;", esc + 2) != at - 1)
            break;
        at = esc;
    }
    return at;
}

constexpr int kSounds = 60;

struct Bank : TempDir {
    Bank() {
        std::string keys = std::to_string(kSounds) + "\n";
        for (int i = 0; i < kSounds; ++i) {
            const std::string name = "s" + std::to_string(i) + ".wav";
            keys += name + " " + "asdfghjkl"[i % 9] + " 0\n";
            testing_support::Wav w;
            w.samples = testing_support::tone(440, 10);
            testing_support::writeWav((path() / name).string(), w);
        }
        write("Keys.tdf", keys);
        write("Levels.tdf", "1 P opis");
        write("Confing.tdf", "5 1 14 0 0 0 0 ");
    }
};

} // namespace

TEST(ScreenWrites, AScreenReachesTheTerminalInOneWrite) {
    const std::string strace = straceProgram();
    ASSERT_FALSE(strace.empty()) << "strace is missing: run tools/install-deps";
    Bank d;
    const std::string trace = (d.path() / "trace").string();
    // LeakSanitizer cannot check a process that strace traces (the sanitizer pass).
    Session s(d.path(),
              {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"ASAN_OPTIONS", "detect_leaks=0"}},
              true,
              {"-f", "-qq", "-e", "trace=write", "-e", "signal=none", "-s", "1000000", "-xx", "-o",
               trace, BRZDEKOMAT_BIN},
              strace);
    const std::string menuEnd = "0. Wyj\xc5\x9b\xc4\x87\r\n";
    const std::string pianoEnd = "Opis poziomu: opis\r\n";
    const std::string optionsEnd = "0. Wyjscie z Opcji\r\n";
    // Each step: what to type once the text is there (strace slows the program).
    const std::pair<std::string, std::string> steps[] = {
        {menuEnd, "1\n"}, {pianoEnd, "a"},     {pianoEnd, "\x1b"},
        {menuEnd, "2\n"}, {optionsEnd, "0\n"}, {menuEnd, "0\n"},
    };
    std::size_t at = 0;
    for (const auto &[text, typed] : steps) {
        at = s.waitFor(text, at, 30000);
        ASSERT_NE(at, std::string::npos) << text << "\n" << s.out();
        s.type(typed);
        ++at;
    }
    ASSERT_EQ(s.finish(30000), 0) << s.out() << s.err();

    const std::vector<std::string> writes = writesToTheTerminal(trace);
    std::string all;
    for (const std::string &w : writes)
        all += w;
    // A screen: from its colours and clearing to its last line.
    const std::string clear = platform::loadTerminalCaps("xterm-256color", true).clear;
    std::size_t from = 0;
    auto nextScreen = [&](const std::string &lastLine) {
        std::size_t end = all.find(lastLine, from);
        std::size_t begin = end == std::string::npos ? end : screenStart(all, clear, end);
        if (begin == std::string::npos)
            return -1;
        from = end + lastLine.size();
        return writesOf(writes, begin, from);
    };
    const std::string menu = "0. Wyj\xc5\x9b\xc4\x87\n";
    const std::string piano = "Opis poziomu: opis\n";
    EXPECT_EQ(nextScreen(menu), 1) << "the main menu";

    const std::size_t loading = all.find("Trwa \xc5\x82"
                                         "adowanie d\xc5\xbawi\xc4\x99ku s0.wav!\n",
                                         from);
    ASSERT_NE(loading, std::string::npos) << all;
    const std::size_t firstPiano = screenStart(all, clear, all.find(piano, loading));
    ASSERT_NE(firstPiano, std::string::npos);
    EXPECT_EQ(writesOf(writes, loading, firstPiano), (kSounds + 24) / 25)
        << "the loader's lines, a screenful at a time";
    EXPECT_EQ(nextScreen(piano), 1) << "the first screen of piano mode";
    EXPECT_EQ(nextScreen(piano), 1) << "piano mode drawn again after a key";
    EXPECT_EQ(nextScreen(menu), 1) << "the main menu again";
    EXPECT_EQ(nextScreen("0. Wyjscie z Opcji\n"), 1) << "the options menu";
    EXPECT_EQ(nextScreen(menu), 1) << "the main menu after the options";

    const std::size_t shutdown = all.find("Zmienienie strony kodowej! \n", from);
    const std::string last = "Trwa wlasciwe wylaczanie!\n";
    ASSERT_NE(shutdown, std::string::npos) << all;
    EXPECT_EQ(writesOf(writes, shutdown, all.find(last, shutdown) + last.size()), 1)
        << "the shutdown lines";
}
