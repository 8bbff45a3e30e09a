// What every screen shares: the banner and its colours, the reads of the
// keyboard and the wrap of the program's own messages.
#include <gtest/gtest.h>
#include <string>

#include "shell/screen.h"
#include "shell/state.h"
#include "support/harness.h"
#include "support/screens.h"

using testing_support::ScreenTest;

class Screen : public ScreenTest {};

TEST_F(Screen, TkSetsTheAttributeAndDrawsTheBanner) {
    struct Case {
        int background, letters, attribute;
    } cases[] = {{1, 14, 30}, {0, 16, 16}, {0, 8, 8}, {17, 0, 272}};
    for (const Case &c : cases) {
        settings(5, c.background, c.letters);
        clearOutput();
        tk();
        EXPECT_EQ(currentAttribute(), c.attribute) << c.background << "/" << c.letters;
        EXPECT_EQ(out(), testing_support::banner());
    }
}

TEST_F(Screen, ReadsTakeWhatTheyNeedAndLeaveTheRest) {
    input("12 1 2\n7x\nabc 9\n  hello world\nq");
    std::string word;
    int n = -5;
    char c = 0;
    EXPECT_EQ(CzytajSlowo(word), Odczyt::Ok);
    EXPECT_EQ(word, "12");
    EXPECT_EQ(CzytajSlowo(word), Odczyt::Ok);
    EXPECT_EQ(word, "1");
    EXPECT_EQ(CzytajLiczbe(n), Odczyt::Ok);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(CzytajLiczbe(n), Odczyt::Ok);
    EXPECT_EQ(n, 7);
    // The x left by 7x is not a number: the rest of its line goes with it.
    EXPECT_EQ(CzytajLiczbe(n), Odczyt::Zly);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(CzytajLiczbe(n), Odczyt::Zly); // "abc 9": the 9 is discarded with the line
    EXPECT_EQ(CzytajZnak(c), Odczyt::Ok);
    EXPECT_EQ(c, 'h');
    std::string line;
    EXPECT_EQ(CzytajLinie(line), Odczyt::Ok);
    EXPECT_EQ(line, "ello world");
    EXPECT_EQ(CzytajSlowo(word), Odczyt::Ok);
    EXPECT_EQ(word, "q");
    EXPECT_EQ(CzytajSlowo(word), Odczyt::Koniec);
    EXPECT_EQ(CzytajLiczbe(n), Odczyt::Koniec);
    EXPECT_EQ(CzytajZnak(c), Odczyt::Koniec);
    EXPECT_EQ(CzytajLinie(line), Odczyt::Koniec);
}

TEST(Messages, OwnMessagesBreakBetweenWords) {
    const std::string w9 = "xxxxxxxxx "; // ten columns
    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight += w9;
    struct Case {
        std::string in, out;
    } cases[] = {
        {"krótki tekst", "krótki tekst"},
        {std::string(80, 'a'), std::string(80, 'a')},
        {std::string(79, 'a') + " b", std::string(79, 'a') + "\nb"},
        {std::string(80, 'a') + " b", std::string(80, 'a') + "\nb"},
        {eight + "koniec", eight.substr(0, 79) + "\nkoniec"},
        {"a\n" + std::string(79, 'b') + " c d", "a\n" + std::string(79, 'b') + "\nc d"},
        {std::string(90, 'a') + " b", std::string(90, 'a') + "\nb"}, // a word longer than a line
    };
    for (const Case &c : cases)
        EXPECT_EQ(Zawin(c.in), c.out) << c.in;
    // Every line of a long message fits the console.
    std::string notice =
        Zawin("Nie udało się otworzyć urządzenia dźwiękowego, dźwięki nie będą słyszalne (wyjście "
              "wybiera zmienna BRZDEKOMAT_OUTPUT=pipewire lub openal, sterownik OpenAL Soft "
              "zmienna ALSOFT_DRIVERS, np. ALSOFT_DRIVERS=pulse)!");
    EXPECT_EQ(notice, testing_support::kNoDeviceWarning);
}

TEST_F(Screen, NumberTooBigForAnIntIsWrongInput) {
    input("99999999999 4\n-2147483648\n");
    int n = 3;
    EXPECT_EQ(CzytajLiczbe(n), Odczyt::Zly);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(CzytajLiczbe(n), Odczyt::Ok);
    EXPECT_EQ(n, -2147483648);
}
