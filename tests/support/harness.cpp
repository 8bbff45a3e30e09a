/*
 * Fixture and helpers for screen tests. SetUp moves into a fresh temporary directory, swaps the
 * standard streams for string streams, and installs the fake clock and a key source fed from
 * keys_; TearDown undoes these steps. keyMap, levels and settings fill the shared tables, and
 * resetState frees them.
 */
#include "support/harness.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>

#include "keys/keyqueue.h"
#include "piano/keymap.h"
#include "settings/config.h"
#include "shell/state.h"
#include "support/e2e.h"
#include "support/screens.h"
#include "term/terminal.h"

namespace testing_support {

void resetState() {
    // delete[] of null does nothing, so this may run before any table is filled; nulling the
    // pointers afterwards keeps a second call or a later keyMap from freeing them twice.
    delete[] MapaDzwiekow;
    delete[] MapaKlawiszy;
    delete[] MapaPoziomow;
    delete[] NazwaPoziomow;
    delete[] OpisPoziomow;
    delete[] Konfiguracja;
    MapaDzwiekow = nullptr;
    MapaKlawiszy = nullptr;
    MapaPoziomow = nullptr;
    NazwaPoziomow = nullptr;
    OpisPoziomow = nullptr;
    Konfiguracja = nullptr;
    IloscDzwiekow = IloscPoziomow = Glosnosc = 0;
    for (std::string &s : Klawiszowe)
        s.clear();
    BankDzwiekow = Bank();
    ZapomnijConfing();
}

namespace {
// The text as a regular expression that matches only it.
std::string literally(const std::string &text) {
    std::string re;
    for (char c : text) {
        // strchr also matches the string's terminating NUL, so without the second test a '\0' in
        // text would be escaped; "a.b" becomes "a\.b".
        if (std::strchr("\\^$.|?*+()[]{}", c) && c != '\0')
            re += '\\';
        re += c;
    }
    return re;
}
} // namespace

void expectKeyMapEndsStartUp(const std::string &text) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The filebuf is static so it is not destroyed when the block ends while std::cout still
    // points at it; the exit(3) after KeysInit makes a KeysInit that returns fail the expected
    // status of 1.
    EXPECT_EXIT(
        {
            static std::filebuf console;
            console.open("/dev/stderr", std::ios::out);
            std::cout.rdbuf(&console);
            KeysInit();
            std::exit(3);
        },
        ::testing::ExitedWithCode(1), literally(text));
}

std::string banner() {
    return "                             Mirvo Information\n" + std::string(160, '-') +
           "                             Brzdekomat 0.3\n";
}

std::string keyMapLines(const std::vector<std::string> &files) {
    std::string lines = kKeysHead;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Entries are numbered from 1: a single file "a.wav" gives three lines ending "a.wav nr
        // 1!", "nr 1!" and "nr 1!", between kKeysHead and kKeysTail.
        const std::string n = std::to_string(i + 1);
        lines.append("Pobrano nazwę pliku: ").append(files[i]).append(" nr ").append(n);
        lines.append("!\nPobrano klawisz nr ").append(n);
        lines.append("!\nPobrano numer poziomu dla klawisza nr ").append(n).append("!\n");
    }
    return lines + kKeysTail;
}

void ScreenTest::SetUp() {
    resetState();
    oldDir_ = std::filesystem::current_path();
    std::string tmpl = (std::filesystem::temp_directory_path() / "brzdekomat-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the mutable buffer; working from this directory sends every
    // relative file name the test uses there.
    dir = mkdtemp(tmpl.data());
    std::filesystem::current_path(dir);
    oldIn_ = std::cin.rdbuf(in_.rdbuf());
    oldOut_ = std::cout.rdbuf(out_.rdbuf());
    oldErr_ = std::cerr.rdbuf(err_.rdbuf());
    std::cin.clear();
    platform::setClock(&clock);
    // On an empty queue a timed read moves the clock to its deadline and gets nothing, while a
    // blocking read gets Esc and is counted past the end. A queued key arrives at max(now, its
    // at); if that is past the deadline, the clock moves only to the deadline and the key stays
    // queued. With now 1000, a key at 1500 and until 1200, the read gives nullopt at 1200, then a
    // blocking read returns the key at 1500.
    platform::setKeySource([this](std::int64_t until) -> std::optional<platform::TimedKey> {
        if (keys_.empty()) {
            if (until >= 0) {
                clock.now = std::max(clock.now, until);
                return std::nullopt;
            }
            ++pastEnd_;
            return platform::TimedKey{27, clock.now}; // as at the end of input
        }
        Key k = keys_.front();
        std::int64_t at = std::max(clock.now, k.at);
        if (until >= 0 && at > until) {
            clock.now = std::max(clock.now, until);
            return std::nullopt;
        }
        keys_.pop_front();
        clock.now = at;
        platform::TimedKey pressed{k.code, clock.now, k.event, k.followed};
        pressed.note = k.note;
        pressed.velocity = k.velocity;
        // The clock moves after the key is stamped, so the read seems to take late ms while the
        // key keeps the earlier time.
        clock.now += k.late;
        return pressed;
    });
    settings(5, 0, 7);
}

void ScreenTest::TearDown() {
    // The key source captures this and clock, so it is removed before the clock is unset.
    platform::setKeySource({});
    platform::setClock(nullptr);
    std::cin.rdbuf(oldIn_);
    std::cout.rdbuf(oldOut_);
    std::cerr.rdbuf(oldErr_);
    std::cin.clear();
    std::filesystem::current_path(oldDir_);
    std::filesystem::remove_all(dir);
    resetState();
}

void ScreenTest::input(const std::string &text) {
    in_.str(text);
    // Both streams are cleared, since an earlier read may have left eof set on either.
    in_.clear();
    std::cin.clear();
}

void ScreenTest::keys(std::vector<Key> k) {
    keys_.assign(k.begin(), k.end());
}

void ScreenTest::writeFile(const std::string &name, const std::string &content) {
    std::ofstream(name, std::ios::binary) << content;
}

std::string ScreenTest::readFile(const std::string &name) {
    return slurp(name);
}

bool ScreenTest::exists(const std::string &name) {
    return std::filesystem::exists(name);
}

void ScreenTest::keyMap(const std::vector<KeyMapEntry> &entries) {
    delete[] MapaDzwiekow;
    delete[] MapaKlawiszy;
    delete[] MapaPoziomow;
    // The three arrays are parallel and indexed alike up to IloscDzwiekow; the old ones are freed
    // first so that refilling does not leak.
    IloscDzwiekow = static_cast<int>(entries.size());
    MapaDzwiekow = new std::string[entries.size()];
    MapaKlawiszy = new unsigned char[entries.size()];
    MapaPoziomow = new int[entries.size()];
    for (std::size_t i = 0; i < entries.size(); ++i) {
        MapaDzwiekow[i] = entries[i].file;
        MapaKlawiszy[i] = entries[i].key;
        MapaPoziomow[i] = entries[i].level;
    }
}

void ScreenTest::levels(const std::vector<Level> &ls) {
    delete[] NazwaPoziomow;
    delete[] OpisPoziomow;
    IloscPoziomow = static_cast<int>(ls.size());
    NazwaPoziomow = new std::string[ls.size()];
    OpisPoziomow = new std::string[ls.size()];
    for (std::size_t i = 0; i < ls.size(); ++i) {
        NazwaPoziomow[i] = ls[i].name;
        OpisPoziomow[i] = ls[i].description;
    }
}

void ScreenTest::settings(int volume, int background, int letters, std::vector<std::string> slots) {
    delete[] Konfiguracja;
    // Index 0 is always 0 here; slots must hold at least four strings, since all four are read.
    Konfiguracja = new int[3]{0, background, letters};
    Glosnosc = volume;
    for (int i = 0; i < 4; ++i)
        Klawiszowe[i] = slots[i];
    // Set, not read from Confing.tdf: a save writes every field.
    ZapomnijConfing();
}

} // namespace testing_support
