// The program's text on its way to a terminal: the charset, the wrap at 80
// columns and control bytes made visible.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "support/screens.h"
#include "term/textout.h"
#include "text/charset.h"

// The program's bytes as a terminal gets them: charset, the 80-column wrap of
// the program's own text, the column back at 0 after a line read, control
// sequences outside the count, and control bytes of the text made visible.
TEST(Renderer, TextAsTheTerminalGetsIt) {
    struct Step {
        enum { Text, Control, LineRead } kind;
        std::string bytes;
    };
    // One full 80-column line. In "banner", the 81st dash starts a new line, so a newline goes in
    // after the first d80; the input's own newline after the second d80 yields just one newline,
    // never two.
    const std::string d80(80, '-');
    struct Case {
        const char *what;
        // When this is empty, no Charset is made and the renderer gets a null pointer, so the
        // bytes are not converted to a terminal charset.
        std::string charset; // empty: no conversion
        // Columns before a wrap. Cases with no charset use 0, and there 100 x's come out on one
        // line with no wrap.
        int width;
        std::vector<Step> steps;
        std::string out;
    } cases[] = {
        {"banner",
         "UTF-8",
         80,
         {{Step::Text, "  Mirvo\n" + d80 + d80 + "  B\n"}},
         "  Mirvo\n" + d80 + "\n" + d80 + "\n  B\n"},
        {"own long line",
         "UTF-8",
         80,
         {{Step::Text, std::string(85, 'x') + "\n"}},
         std::string(80, 'x') + "\n" + std::string(5, 'x') + "\n"},
        {"prompts after echoed answers",
         "UTF-8",
         80,
         {{Step::Text, testing_support::kSaveNamePrompt},
          {Step::LineRead, ""},
          {Step::Text, testing_support::kSaveTitlePrompt},
          {Step::LineRead, ""},
          {Step::Text, testing_support::kSaveYearPrompt}},
         "Podaj nazw\xc4\x99 pliku do zapisania(Bez spacji): Podaj nazw\xc4\x99 utworu(bez "
         "spacji): Wpisz rok: \n"},
        {"controls take no column",
         "UTF-8",
         80,
         {{Step::Text, std::string(78, 'a')},
          {Step::Control, "\x1b[31m\x1b[40m"},
          {Step::Text, "bc"},
          {Step::Text, "d"}},
         std::string(78, 'a') + "\x1b[31m\x1b[40m" + "bc\nd"},
        {"a letter is one column",
         "UTF-8",
         80,
         {{Step::Text, std::string(79, 'a') + "ąę"}},
         std::string(79, 'a') + "\xc4\x85\n\xc4\x99"},
        {"UTF-8",
         "UTF-8",
         80,
         {{Step::Text, "Pograć ąćęłńóśźż"}},
         "Pogra\xc4\x87 \xc4\x85\xc4\x87\xc4\x99\xc5\x82\xc5\x84\xc3\xb3\xc5\x9b\xc5\xba\xc5\xbc"},
        {"ISO-8859-2",
         "ISO-8859-2",
         80,
         {{Step::Text, "Pograć ąćęłńóśźż"}},
         "Pogra\xe6 \xb1\xe6\xea\xb3\xf1\xf3\xb6\xbc\xbf"},
        {"ASCII",
         "ANSI_X3.4-1968",
         80,
         {{Step::Text, "Pograć ąćęłńóśźż ĄŻ"}},
         "Pograc acelnoszz AZ"},
        {"not a terminal",
         "",
         0,
         {{Step::Text, "Pograć" + std::string(100, 'x')}},
         "Pogra\x86" + std::string(100, 'x')},
        {"control bytes from a file in caret notation",
         "UTF-8",
         80,
         {{Step::Text, std::string("T\x1b]0;pwned\x07 \x7f\x01\x00\x1f\r\b|\tx\n", 22)}},
         "T^[]0;pwned^G ^?^A^@^_^M^H|\tx\n"},
        {"a caret pair is not split by the wrap",
         "UTF-8",
         80,
         {{Step::Text, std::string(79, 'a') + "\x1b" + "b"}},
         std::string(79, 'a') + "\n^[b"},
        {"not a terminal: control bytes as they are",
         "",
         0,
         {{Step::Text, "T\x1b]0;pwned\x07\x7f\r\n"}},
         "T\x1b]0;pwned\x07\x7f\r\n"},
    };
    // Each case gets a fresh renderer, so its column count starts at 0 and nothing carries over
    // from the case before.
    for (const Case &c : cases) {
        std::unique_ptr<platform::Charset> cs;
        if (!c.charset.empty())
            cs = std::make_unique<platform::Charset>(c.charset);
        // cs is declared before r in the loop body, so the charset lives at least as long as the
        // renderer given its pointer.
        platform::Renderer r(cs.get(), c.width);
        std::string out;
        // Steps run in order against the same renderer, so the column count carries from step to
        // step. In "controls take no column", 78 a's, then the control sequence (no columns), then
        // "bc" fill columns 79 and 80, so "d" goes on a new line.
        for (const Step &s : c.steps) {
            if (s.kind == Step::Text)
                r.text(s.bytes, out);
            else if (s.kind == Step::Control)
                r.control(s.bytes, out);
            else
                r.lineStart();
        }
        // The case's name is printed on failure, since the cases share one test.
        EXPECT_EQ(out, c.out) << c.what;
    }
}
