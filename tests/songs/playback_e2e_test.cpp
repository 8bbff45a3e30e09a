// Song playback through the real program: a song it cannot play.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "support/answer.h"
#include "support/e2e.h"

using testing_support::answer;
using testing_support::Session;
using testing_support::TempDir;

namespace {

const char kMenu[] = "    0. Wyjść\n";

} // namespace

// A FIFO named as the song is refused at once, with its reason, not waited on.
TEST(SavesE2E, ASongThatIsAFifoSaysWhy) {
    TempDir d;
    d.write("Keys.tdf", "0");
    ASSERT_EQ(::mkfifo((d.path() / "rura.tsf").c_str(), 0600), 0);
    Session s(d.path());
    std::size_t at = answer(s, kMenu, "3\n", 0);
    at = answer(s, "Podaj nazwę pliku: ", "rura.tsf\n", at);
    at = answer(s,
                "Nie można odtworzyć pliku rura.tsf!\nPowód: to nie jest zwykły plik (to potok, "
                "urządzenie lub gniazdo).\nNaciśnij dowolny klawisz, by kontynuować!\n",
                "k", at);
    answer(s, kMenu, "0\n", at);
    EXPECT_EQ(s.finish(), 0);
}
