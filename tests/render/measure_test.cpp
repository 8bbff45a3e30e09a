// The notes of a key map's sounds measured into its bank by the render tool:
// over the demo's own key map and sounds, every pitched key placed on the
// note its file name says, the drums named as having none, and what the
// user wrote in the bank kept byte for byte.
#include <cmath>
#include <regex>
#include <set>
#include <sstream>

#include "formats/bank.h"
#include "render_tool.h"

namespace {

using namespace render_tool;

const fs::path kDemo = DEMO_BUILD_DIR;
const std::set<std::string> kDrums = {"kick",    "snare",   "hihat",    "openhat", "clap",
                                      "tom_low", "tom_mid", "tom_high", "crash",   "ride"};

// The note a demo file's name says: sounds/cs4.flac and sounds/ep_cs4.flac are C#4 (61).
int noteOfName(const std::string &file) {
    static const std::regex name(R"(sounds/(ep_)?([a-g])(s?)(\d)\.flac)");
    std::smatch m;
    if (!std::regex_match(file, m, name))
        return -1;
    static const std::string letters = "c d ef g a b";
    return 12 * (std::stoi(m[4]) + 1) + static_cast<int>(letters.find(m[2].str()[0])) +
           (m[3].length() ? 1 : 0);
}

// The demo's key map and levels in a directory of their own, its sounds
// reached through a link.
void demoKeys(const TempDir &d) {
    fs::copy_file(kDemo / "Keys.tdf", d.path() / "Keys.tdf");
    fs::copy_file(kDemo / "Levels.tdf", d.path() / "Levels.tdf");
    fs::create_directory_symlink(kDemo / "sounds", d.path() / "sounds");
}

Bank readBank(const TempDir &d) {
    Bank b;
    std::string error;
    EXPECT_TRUE(CzytajBank(d.read("Bank.tdf"), b, error)) << error;
    return b;
}

TEST(RenderMeasure, DemoKeysPlacedTheDrumsNamedTheUsersNoteKept) {
    TempDir d;
    demoKeys(d);
    // The user's own word on one sound, deliberately not its measured note.
    const std::string mine = "instrument Moj 0 bez\ndzwiek sounds/c4.flac 61 Moj -";
    d.write("Bank.tdf", mine);
    Result r = runTool(d.path(), {"--measure"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string after = d.read("Bank.tdf");
    EXPECT_EQ(after.substr(0, mine.size() + 1), mine + "\n") << "the user's text stays as it was";
    const Bank bank = readBank(d);
    ASSERT_NE(bank.dzwiek("sounds/c4.flac"), nullptr);
    EXPECT_EQ(bank.dzwiek("sounds/c4.flac")->nuta, 61);

    // Every pitched sound of the key map: on its note, within 10 cents.
    std::set<std::string> keys;
    std::istringstream map(d.read("Keys.tdf"));
    std::string file, key, level;
    map >> file;
    while (map >> file >> key >> level)
        keys.insert(file);
    int placed = 0;
    for (const std::string &f : keys) {
        SCOPED_TRACE(f);
        const std::string stem = fs::path(f).stem().string();
        if (kDrums.count(stem)) {
            EXPECT_EQ(bank.dzwiek(f), nullptr);
            EXPECT_NE(r.err.find("brzdekomat-render: " + f + ": nie zmierzono nuty: "),
                      std::string::npos);
            continue;
        }
        if (f == "sounds/c4.flac")
            continue;
        const DzwiekBanku *s = bank.dzwiek(f);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->nuta, noteOfName(f));
        // "  sounds/d4.flac: D4 (62), -0,2 centa, instrument ..."
        std::smatch m;
        const std::regex line("  " + f +
                              R"(: \S+ \((\d+)\), ([+-]\d+),(\d) centa, instrument \S+)");
        ASSERT_TRUE(std::regex_search(r.out, m, line)) << r.out;
        EXPECT_EQ(std::stoi(m[1]), noteOfName(f));
        EXPECT_LE(std::abs(std::stod(m[2].str() + "." + m[3].str())), 10.0);
        ++placed;
    }
    EXPECT_EQ(placed + 1 + static_cast<int>(kDrums.size()), static_cast<int>(keys.size()));
    EXPECT_NE(r.out.find("Bank.tdf: dopisano dźwięków: " + std::to_string(placed) +
                         "; opisanych już wcześniej, bez zmian: 1; bez nuty: 10."),
              std::string::npos)
        << r.out;
    // The piano and the electric piano share notes: two instruments, the
    // electric piano's named as its level is.
    EXPECT_NE(bank.dzwiek("sounds/ep_c4.flac"), nullptr);
    EXPECT_NE(bank.dzwiek("sounds/ep_c4.flac")->instrument,
              bank.dzwiek("sounds/d4.flac")->instrument);
    EXPECT_EQ(bank.instrumenty[bank.dzwiek("sounds/ep_c4.flac")->instrument].nazwa,
              "Pianino_elektryczne");

    // Measured again: nothing new, the file as it was.
    Result again = runTool(d.path(), {"--measure", "Keys.tdf"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(d.read("Bank.tdf"), after);
    EXPECT_NE(again.out.find("dopisano dźwięków: 0; opisanych już wcześniej, bez zmian: " +
                             std::to_string(placed + 1) + "; bez nuty: 10."),
              std::string::npos)
        << again.out;
}

// One instrument named by the user takes every new sound, and a note it
// has already is said, not overwritten.
TEST(RenderMeasure, OneInstrumentNamedNoteTakenSaid) {
    TempDir d;
    d.write("Keys.tdf", "3 c4.flac a 0 c4b.flac s 0 kick.flac d 0 ");
    fs::copy_file(kDemo / "sounds" / "c4.flac", d.path() / "c4.flac");
    fs::copy_file(kDemo / "sounds" / "c4.flac", d.path() / "c4b.flac");
    fs::copy_file(kDemo / "sounds" / "kick.flac", d.path() / "kick.flac");
    Result r = runTool(d.path(), {"--measure", "--instrument", "Głos", "--program", "52"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(d.read("Bank.tdf"), "instrument G\x88os 52 bez\ndzwiek c4.flac 60 G\x88os -\n");
    EXPECT_NE(r.err.find("c4b.flac: nie zmierzono nuty: zmierzono nutę C4 (60), a instrument Głos "
                         "ma już jej dźwięk c4.flac"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("kick.flac: nie zmierzono nuty: "), std::string::npos) << r.err;
}

TEST(RenderMeasure, FailuresAndWrongUsage) {
    const struct {
        const char *what;
        std::string keys, bank;
        std::vector<std::string> args;
        int status;
        const char *said;
    } cases[] = {
        {"no key map", "", "", {"--measure"}, 1, "Keys.tdf: nie można odczytać mapy klawiszy: "},
        {"a broken key map",
         "2 a.wav a 0 ",
         "",
         {"--measure"},
         1,
         "Keys.tdf: wiersz 1, kolumna 13: "},
        {"a broken bank",
         "1 a.wav a 0 ",
         "instrument X",
         {"--measure"},
         1,
         "Bank.tdf: wiersz 1, kolumna 13: "},
        {"a drum kit named",
         "1 a.wav a 0 ",
         "instrument Kit perkusja bez\n",
         {"--measure", "--instrument", "Kit"},
         1,
         "instrument Kit to perkusja"},
        {"two key maps", "", "", {"--measure", "a.tdf", "b.tdf"}, 2, "najwyżej jeden plik"},
        {"a program out of range",
         "",
         "",
         {"--measure", "--program", "128"},
         2,
         "--program: \"128\""},
        {"a name of two words", "", "", {"--measure", "--instrument", "a b"}, 2, "jednym słowem"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        if (!c.keys.empty())
            d.write("Keys.tdf", c.keys);
        if (!c.bank.empty())
            d.write("Bank.tdf", c.bank);
        Result r = runTool(d.path(), c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(d.read("Bank.tdf").empty() ? "" : d.read("Bank.tdf"), c.bank);
    }
}

} // namespace
