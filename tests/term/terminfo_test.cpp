// What the terminal named by TERM can do: colours and the screen's sequences.
#include <gtest/gtest.h>

#include "term/terminfo.h"

TEST(Attribute, ConsoleColoursThroughTerminfo) {
    platform::TerminalCaps xterm = platform::loadTerminalCaps("xterm-256color", true);
    ASSERT_TRUE(xterm.colours);
    struct Case {
        int attribute;
        const char *seq;
    } cases[] = {
        {0x07, "\x1b[37m\x1b[40m"},        // light grey on black
        {1 * 16 + 14, "\x1b[93m\x1b[44m"}, // yellow on dark blue: attribute 30
        {16, "\x1b[30m\x1b[44m"},          // letters 16 spill into the background
        {0xF0, "\x1b[30m\x1b[107m"},       // black on white
        {0x4C, "\x1b[91m\x1b[41m"},        // red on dark red
        {0x1234, "\x1b[31m\x1b[46m"},      // only the low byte is shown: red on dark cyan
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::attributeSequence(xterm, c.attribute), c.seq)
            << "attribute " << c.attribute;
    EXPECT_EQ(xterm.clear, "\x1b[H\x1b[2J");
    EXPECT_EQ(xterm.enterAlt, "\x1b[?1049h\x1b[22;0;0t");
    EXPECT_EQ(xterm.leaveAlt, "\x1b[?1049l\x1b[23;0;0t");

    platform::TerminalCaps noColour = platform::loadTerminalCaps("xterm-256color", false);
    EXPECT_EQ(platform::attributeSequence(noColour, 0x1E), "");
    EXPECT_EQ(noColour.clear, xterm.clear);
    for (const char *term : {"dumb", "no-such-terminal", ""}) {
        platform::TerminalCaps none = platform::loadTerminalCaps(term, true);
        EXPECT_EQ(none.clear + none.enterAlt + none.leaveAlt + none.resetAttrs, "") << term;
        EXPECT_EQ(platform::attributeSequence(none, 0x1E), "") << term;
    }
}
