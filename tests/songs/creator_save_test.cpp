// The melody creator's save: where the song went, Ctrl-D at its questions,
// and a take kept when input ends before it was saved.
#include <algorithm>
#include <ctime>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "formats/songfile.h"
#include "shell/screen.h"
#include "shell/state.h"
#include "songs/creator.h"
#include "support/fake_audio.h"
#include "support/harness.h"
#include "support/screens.h"
#include "term/terminal.h"
#include "text/charset.h"

using testing_support::kAskThrowAway;
using testing_support::kSaved;
using testing_support::kSaveNamePrompt;
using testing_support::kSaveTitlePrompt;
using testing_support::kSaveYearPrompt;
using testing_support::ScreenTest;

namespace {

// Standard input as a terminal gives it: one typed line per read, and an
// empty chunk for Ctrl-D, after which reading goes on.
class TypedLines : public std::streambuf {
  public:
    // Keeps the chunks in order in a deque; each read serves one chunk, and an empty string in the
    // list stands for a Ctrl-D typed on a terminal.
    explicit TypedLines(std::vector<std::string> chunks) : chunks_(chunks.begin(), chunks.end()) {}

  protected:
    // Serves the rest of the current chunk first, then takes the next one. An empty chunk returns
    // end of file without setting a get area, so after the stream's flags are cleared the next
    // read pulls the chunk after it. Once the list runs out, every later read is end of file.
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (chunks_.empty())
            return traits_type::eof();
        // The get area points into line_, so the chunk is copied into the member and not into a
        // local that would go away on return.
        line_ = chunks_.front();
        chunks_.pop_front();
        if (line_.empty())
            return traits_type::eof();
        setg(line_.data(), line_.data(), line_.data() + line_.size());
        return traits_type::to_int_type(*gptr());
    }

  private:
    // The chunks not yet served; the front one is read next.
    std::deque<std::string> chunks_;
    std::string line_;
};

// One level and one key, 'a' on level 0 playing c.wav, so each recorded note is c.wav and a file's
// content comes down to its title, year and pauses.
class CreatorSave : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        levels({{"A", "opis A"}});
        keyMap({{"c.wav", 'a', 0}});
        // Saved before any test swaps std::cin's buffer, so typed and TearDown can put the real
        // one back.
        savedIn_ = std::cin.rdbuf();
    }
    void TearDown() override {
        // Clears the typed end-of-input hook so a test that set it does not leak it into the next
        // one.
        platform::setEndOfInputTyped({});
        std::cin.rdbuf(savedIn_);
        ScreenTest::TearDown();
    }
    // Standard input on a terminal, where Ctrl-D is typed.
    void typed(std::vector<std::string> chunks) {
        // Puts the real buffer back before lines_ is replaced, so std::cin never points at a
        // TypedLines that the assignment below destroys.
        std::cin.rdbuf(savedIn_);
        lines_ = std::make_unique<TypedLines>(std::move(chunks));
        std::cin.rdbuf(lines_.get());
        // Clears eof and fail left by an earlier case, or the first read would fail at once.
        std::cin.clear();
        // Makes every end of input count as typed, as on a terminal, so the creator asks before
        // throwing the take away instead of keeping it on its own.
        platform::setEndOfInputTyped([] { return true; });
    }
    // One note played at 2000 and Esc at 2500, then the key after the save.
    void oneNote() { keys({{'k'}, {'k'}, {'a', 2000}, {27, 2500}, {'k'}}); }
    // Names of the .tsf files in dir, in directory order and unsorted. The tests compare it with
    // lists of at most one name.
    std::vector<std::string> songs() {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".tsf")
                names.push_back(e.path().filename().string());
        return names;
    }
    // The last line left for the end, or empty if there is none; the recovery tests check it for
    // where the take was kept.
    std::string said() const { return LinieNaKoniec().empty() ? "" : LinieNaKoniec().back(); }

    testing_support::FakeAudio audio;

  private:
    std::unique_ptr<TypedLines> lines_;
    std::streambuf *savedIn_ = nullptr;
};

// The name a kept take gets: nagranie-, eight digits, a dash, six digits, then .tsf.
const std::regex kRecoveryName(R"(nagranie-\d{8}-\d{6}\.tsf)");

} // namespace

// Each typed name is one word before the title and year on the same line. The clock starts at
// 1000, 'a' is pressed at 2000 and Esc at 2500, so the song is "T 2020 1 c.wav 500 ".
TEST_F(CreatorSave, TheFullPathIsSaidAfterSavedAndATypedTsfNamesTheSameSong) {
    struct Case {
        const char *typed, *file;
    } cases[] = {{"moja", "moja.tsf"}, {"moja.tsf", "moja.tsf"}, {"./sub/../inna.tsf", "inna.tsf"}};
    // sub must exist for the path through sub/.. to be resolved to inna.tsf.
    std::filesystem::create_directory(dir / "sub");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        clock.now = 1000;
        input(std::string(c.typed) + " T 2020\n");
        oneNote();
        clearOutput();
        Stworz();
        EXPECT_EQ(readFile(c.file), "T 2020 1 c.wav 500 ");
        EXPECT_NE(out().find(testing_support::kSaving + kSaved + testing_support::kSavedPath +
                             (dir / c.file).string() + "\n"),
                  std::string::npos)
            << out();
        EXPECT_EQ(keysLeft(), 0) << "the key wait follows the path";
        std::filesystem::remove(c.file);
    }
    // "moja.tsf" typed must not get a second .tsf added.
    EXPECT_FALSE(exists("moja.tsf.tsf"));
}

// Input ends (a pipe's end) before the song is saved: the take is kept under
// a name of its own, with what was answered so far, and the shutdown says where.
TEST_F(CreatorSave, ATakeIsKeptWhenInputEndsBeforeItIsSaved) {
    // The current year, because a take kept before the year was answered takes it, as the cases'
    // content shows.
    const int year = [] {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        return tm.tm_year + 1900;
    }();
    struct Case {
        const char *what, *typed;
        std::string content;
    } cases[] = {
        {"at the name", "", "Nagranie " + std::to_string(year) + " 1 c.wav 500 "},
        {"at the title", "plik", "Nagranie " + std::to_string(year) + " 1 c.wav 500 "},
        {"at the year", "plik Moja", "Moja " + std::to_string(year) + " 1 c.wav 500 "},
        {"after a year refused", "plik Moja x", "Moja " + std::to_string(year) + " 1 c.wav 500 "},
        {"at another name after a failed save", "no_dir/x Moja 1999", "Moja 1999 1 c.wav 500 "},
    };
    // Typed answers end with no line end, so input runs out at the prompt each case names. Before
    // a title is given the take is titled Nagranie. A refused year falls back to the current one.
    // After a failed save the title and year already given are kept.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clock.now = 1000;
        input(c.typed);
        oneNote();
        clearOutput();
        // LinieNaKoniec keeps lines from earlier cases, so the count before is taken to check that
        // exactly one line is added.
        const std::size_t before = LinieNaKoniec().size();
        Stworz();
        const std::vector<std::string> found = songs();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_TRUE(std::regex_match(found[0], kRecoveryName)) << found[0];
        EXPECT_EQ(readFile(found[0]), c.content);
        ASSERT_EQ(LinieNaKoniec().size(), before + 1);
        EXPECT_EQ(said(), testing_support::kTakeKept + (dir / found[0]).string());
        // Keeping a take is never reported as a save.
        EXPECT_EQ(out().find(kSaved), std::string::npos);
        // No audio device is left open after the input ended mid-save.
        EXPECT_EQ(audio.liveDevices(), 0);
        std::filesystem::remove(found[0]);
    }
}

// The first run presses Esc before any note and has no input. The second saves normally. After
// both, no take is held and no end line was added.
TEST_F(CreatorSave, NothingIsKeptWhenNothingWasRecordedOrTheSongWasSaved) {
    input("");
    keys({{'k'}, {'k'}, {27}});
    const std::size_t before = LinieNaKoniec().size();
    Stworz();
    input("song T 1\n");
    oneNote();
    Stworz();
    EXPECT_EQ(ZapiszNagranieAwaryjnie(), "") << "no take is held once the creator returned";
    EXPECT_EQ(songs(), std::vector<std::string>{"song.tsf"});
    EXPECT_EQ(LinieNaKoniec().size(), before);
}

// ZapiszUtworJakoNowy takes the first free name. n.tsf exists and n-2.tsf is a dangling link,
// which also counts as taken and is not written through, so the song lands in n-3.tsf.
TEST_F(CreatorSave, ARecoveryNeverReplacesAFile) {
    writeFile("n.tsf", "keep");
    std::filesystem::create_symlink("nowhere.tsf", dir / "n-2.tsf"); // a dangling link too
    const std::string notes[] = {"c.wav"};
    const std::int64_t pauses[] = {5};
    EXPECT_EQ(ZapiszUtworJakoNowy("n", "T", "1", 1, notes, pauses), "n-3.tsf");
    EXPECT_EQ(readFile("n-3.tsf"), "T 1 1 c.wav 5 ");
    EXPECT_EQ(readFile("n.tsf"), "keep");
    EXPECT_FALSE(exists("nowhere.tsf"));
    int powod = 0;
    // With a missing directory the call returns an empty name and reports the error through powod,
    // here ENOENT.
    EXPECT_EQ(ZapiszUtworJakoNowy("no_dir/n", "T", "1", 1, notes, pauses, &powod), "");
    EXPECT_EQ(powod, ENOENT);
}

// On a terminal Ctrl-D asks first: t throws the take away, any other key asks
// the question again.
TEST_F(CreatorSave, CtrlDAtAQuestionAsksWhetherToThrowTheTakeAway) {
    // chunks are the lines read, with "" as Ctrl-D. answers are the keys after Esc: replies to the
    // throw-away question and the key after the save. Only 't' and 'T' throw the take away. Any
    // other key asks the question again, and the answers already given stay.
    struct Case {
        const char *what;
        std::vector<std::string> chunks; // "" is Ctrl-D
        std::vector<testing_support::Key> answers;
        std::vector<std::string> files;
        std::string shown;
    } cases[] = {
        {"name: n, then saved",
         {"", "song\n", "T\n", "1\n"},
         {{'n'}, {'k'}},
         {"song.tsf"},
         kSaveNamePrompt + "\n" + kAskThrowAway + kSaveNamePrompt + kSaveTitlePrompt +
             kSaveYearPrompt + testing_support::kSaving},
        {"title: t throws it away",
         {"song\n", ""},
         {{'t'}},
         {},
         kSaveNamePrompt + kSaveTitlePrompt + "\n" + kAskThrowAway},
        {"year: T throws it away",
         {"song T\n", ""},
         {{'T'}},
         {},
         kSaveTitlePrompt + kSaveYearPrompt + kAskThrowAway},
        {"year: another key, twice",
         {"song T\n", "", "", "7\n"},
         {{'x'}, {'n'}, {'k'}},
         {"song.tsf"},
         kSaveYearPrompt + kAskThrowAway + kSaveYearPrompt + kAskThrowAway + kSaveYearPrompt +
             testing_support::kSaving},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        clock.now = 1000;
        typed(c.chunks);
        // Welcome, ready, one note at 2000 and Esc at 2500, as in oneNote, then the case's own
        // keys.
        std::vector<testing_support::Key> k = {{'k'}, {'k'}, {'a', 2000}, {27, 2500}};
        k.insert(k.end(), c.answers.begin(), c.answers.end());
        keys(k);
        clearOutput();
        const std::size_t before = LinieNaKoniec().size();
        Stworz();
        EXPECT_EQ(songs(), c.files);
        EXPECT_NE(out().find(c.shown), std::string::npos) << out();
        EXPECT_EQ(keysLeft(), 0);
        // No key was read past the list, so no wait for a key was left over after the creator
        // returned.
        EXPECT_EQ(keysPastEnd(), 0);
        EXPECT_EQ(LinieNaKoniec().size(), before) << "nothing kept behind the user's back";
        for (const std::string &f : c.files)
            std::filesystem::remove(f);
    }
}

// A song saved over another keeps the old one as NAME.tsf~, and the screen
// says where; only the previous version is kept.
TEST_F(CreatorSave, ASongSavedOverAnotherKeepsTheOldOneAsTilde) {
    // The line that follows the saved path only when the old song was kept as a backup.
    const std::string kept = "Poprzednią wersję zachowano w pliku: ";
    struct Case {
        const char *what;
        const char *before; // the song's bytes before the save; nullptr: none
        const char *older;  // a backup before the save; nullptr: none
        const char *backup; // the backup's after it; nullptr: none
    } cases[] = {
        {"a new song: no backup, no line", nullptr, nullptr, nullptr},
        {"over a song: it is kept", "Stara 1999 0 ", nullptr, "Stara 1999 0 "},
        {"over a song with a backup: the previous version replaces the older",
         "T 2020 1 c.wav 500 ", "Stara 1999 0 ", "T 2020 1 c.wav 500 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before)
            writeFile("oda.tsf", c.before);
        if (c.older)
            writeFile("oda.tsf~", c.older);
        clock.now = 1000;
        input("oda T 2021\n");
        oneNote();
        clearOutput();
        Stworz();
        EXPECT_EQ(readFile("oda.tsf"), "T 2021 1 c.wav 500 ");
        const std::string path = kSaved + testing_support::kSavedPath + (dir / "oda.tsf").string();
        if (c.backup) {
            EXPECT_EQ(readFile("oda.tsf~"), c.backup);
            EXPECT_NE(out().find(path + "\n" + kept + (dir / "oda.tsf~").string() + "\n"),
                      std::string::npos)
                << out();
        } else {
            EXPECT_FALSE(exists("oda.tsf~"));
            EXPECT_NE(out().find(path + "\n"), std::string::npos) << out();
            EXPECT_EQ(out().find(kept), std::string::npos);
        }
        EXPECT_EQ(keysLeft(), 0);
        // Every entry whose name starts with oda.tsf, sorted, so any leftover temporary file
        // beside the song and its backup would show.
        std::vector<std::string> all;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind("oda.tsf", 0) == 0)
                all.push_back(e.path().filename().string());
        std::sort(all.begin(), all.end());
        const std::vector<std::string> want = c.backup
                                                  ? std::vector<std::string>{"oda.tsf", "oda.tsf~"}
                                                  : std::vector<std::string>{"oda.tsf"};
        EXPECT_EQ(all, want) << "no temporary file is left";
        // Removed so each case starts with only the backup it writes itself; oda.tsf is rewritten
        // or overwritten by each case.
        std::filesystem::remove("oda.tsf~");
    }
}

// When the old song cannot be kept, it is not replaced: the screen says why
// and asks for another name, and the take is saved under it.
TEST_F(CreatorSave, AnOldSongThatCannotBeKeptIsNotReplaced) {
    // A non-empty directory stands where the backup would go, so the old song cannot be kept
    // there.
    writeFile("oda.tsf", "Stara 1999 0 ");
    std::filesystem::create_directory(dir / "oda.tsf~");
    writeFile("oda.tsf~/x", "x");
    clock.now = 1000;
    // The second line gives only the other name; the title and year already typed carry over, as
    // inna.tsf's content shows.
    input("oda T 2021\ninna\n");
    oneNote();
    Stworz();
    EXPECT_EQ(readFile("oda.tsf"), "Stara 1999 0 ");
    EXPECT_EQ(readFile("oda.tsf~/x"), "x");
    EXPECT_EQ(readFile("inna.tsf"), "T 2021 1 c.wav 500 ");
    // The refusal is wrapped by Zawin and followed by the directory reason, the name prompt again,
    // and then a save that succeeds.
    EXPECT_NE(out().find(testing_support::kSaving +
                         Zawin("Nie udało się zachować poprzedniej wersji pliku oda.tsf jako " +
                               (dir / "oda.tsf~").string() +
                               ", więc nie został on zastąpiony! Nagranie jest zachowane, podaj "
                               "inną nazwę.") +
                         "\n" + testing_support::kDirectoryReason + "\n" + kSaveNamePrompt +
                         testing_support::kSaving + kSaved),
              std::string::npos)
        << out();
    EXPECT_EQ(keysLeft(), 0);
}
