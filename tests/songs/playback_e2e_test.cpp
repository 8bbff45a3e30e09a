// Song playback through the real program: a song it cannot play.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "support/answer.h"
#include "support/e2e.h"
#include "support/screens.h"

using testing_support::answer;
using testing_support::kMainMenuEnd;
using testing_support::Session;
using testing_support::TempDir;

// A FIFO named as the song is refused at once, with its reason, not waited on.
TEST(SavesE2E, ASongThatIsAFifoSaysWhy) {
    TempDir d;
    d.write("Keys.tdf", "0");
    ASSERT_EQ(::mkfifo((d.path() / "rura.tsf").c_str(), 0600), 0);
    Session s(d.path());
    std::size_t at = answer(s, kMainMenuEnd, "3\n", 0);
    at = answer(s, testing_support::kSongPrompt, "rura.tsf\n", at);
    at = answer(s,
                "Nie można odtworzyć pliku rura.tsf!\n" + testing_support::kNotRegularReason +
                    "\n" + testing_support::kAnyKey,
                "k", at);
    answer(s, kMainMenuEnd, "0\n", at);
    EXPECT_EQ(s.finish(), 0);
}
