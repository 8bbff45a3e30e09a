// Code page 852, the program's inner character set, and the locale's
// character sets at the edges.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "text/charset.h"
#include "text/cp852.h"

// A build without the code page flag would print the wrong bytes everywhere.
TEST(CodePage, LiteralsAreCodePage852Bytes) {
    const std::string letters = "ąćęłńóśźż";
    const std::vector<unsigned char> bytes = {165, 134, 169, 136, 228, 162, 152, 171, 190};
    ASSERT_EQ(letters.size(), bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(letters[i]), bytes[i]) << "letter " << i;
}

// Each of the 256 bytes is encoded to UTF-8 and must decode back to itself, so the two mappings
// are inverses over the whole code page.
TEST(CodePage, RoundTripsThroughUtf8) {
    for (int b = 0; b < 256; ++b) {
        std::string utf8;
        platform::appendUtf8(utf8, static_cast<unsigned char>(b));
        EXPECT_EQ(platform::utf8ToCp852(utf8), std::string(1, static_cast<char>(b)))
            << "byte " << b;
    }
    // A character with no code page 852 byte becomes one "?", and the text around it is kept.
    EXPECT_EQ(platform::utf8ToCp852("Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 \xe2\x82\xacx"),
              std::string("Zażółć ?x"));
}

TEST(Charset, PolishLettersDecideTheCodePageSwitch) {
    struct Case {
        const char *charset;
        bool polish;
    } cases[] = {{"UTF-8", true},
                 {"ISO-8859-2", true},
                 {"CP1250", true},
                 {"ANSI_X3.4-1968", false},
                 {"ISO-8859-1", false}};
    // Plain ASCII and Latin-1 cannot show the Polish letters, so they report false.
    for (const Case &c : cases)
        EXPECT_EQ(platform::Charset(c.charset).showsPolish(), c.polish) << c.charset;
}

TEST(Charset, TypedTextBecomesCodePage852) {
    EXPECT_EQ(platform::toCp852("g\xea\xb6 x", "ISO-8859-2"), "gęś x");
    EXPECT_EQ(platform::toCp852("g\xc4\x99\xc5\x9b \xe2\x82\xac", "UTF-8"), "gęś ?");
    // Malformed UTF-8 gives one "?" per bad byte: two for the overlong pair, one for the lead byte
    // cut off at the end.
    EXPECT_EQ(platform::toCp852("\xc0\xaf"
                                "a\xc4",
                                "UTF-8"),
              "??a?");
    // With an empty charset name the bytes pass through unchanged.
    EXPECT_EQ(platform::toCp852("g\xa9\x98", ""), "g\xa9\x98");
}
