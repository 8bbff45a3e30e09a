// The real program on a pseudo-terminal: what start-up says of the
// environment before the menu (the locale under the code page warning, a
// wrong BRZDEKOMAT_OUTPUT or BRZDEKOMAT_MIDI), and the key it then awaits.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "audio/out/live/output_choice.h"
#include "midi/midi_choice.h"
#include "shell/screen.h"
#include "support/e2e.h"
#include "support/screens.h"

using testing_support::kUnset;
using testing_support::Session;
using testing_support::TempDir;

namespace {

struct Dir : TempDir {
    Dir() { write("Keys.tdf", testing_support::kOneKey); }
};

const std::string kCodePageWarning =
    "Wystapil blad przy zmianie strony kodowej! Zamiast polskich znakow beda krzaczki\r\n!\r\n";

// The text from `from` up to the end of the line that holds last, its line
// ends as spaces; empty when it does not come.
std::string lineUpTo(Session &s, std::size_t from, const std::string &last) {
    const std::size_t at = s.waitFor(last + "\r\n", from);
    if (at == std::string::npos)
        return "";
    std::string text = s.out().substr(from, at + last.size() - from);
    for (std::size_t p; (p = text.find("\r\n")) != std::string::npos;)
        text.replace(p, 2, " ");
    return text;
}

} // namespace

// Under the code page warning: which locale was asked for and from where,
// that it is missing when it is, and how to get the letters.
TEST(WarningsE2E, TheLocaleIsSaidUnderTheCodePageWarning) {
    const std::string noPolish = " nie maja polskich liter, wiec sa one pokazywane bez ogonkow. "
                                 "Pokaze je uruchomienie programu z ";
    const std::string missing = "), wiec polskie litery sa pokazywane bez ogonkow. Pokaze je "
                                "uruchomienie programu z ";
    const std::string generate = " albo wygenerowanie tych ustawien (jako root: odkomentuj ";
    const std::string run = " w /etc/locale.gen i uruchom locale-gen).";
    struct Case {
        std::map<std::string, std::string> env;
        std::string said; // as an ASCII terminal shows it, on one line
    } cases[] = {
        {{{"LANG", "C"}}, "Ustawienia regionalne C (z LANG)" + noPolish + "LANG=C.UTF-8."},
        {{{"LANG", kUnset}},
         "Ustawienia regionalne C (domyslne, LC_ALL, LC_CTYPE i LANG sa puste)" + noPolish +
             "LANG=C.UTF-8."},
        {{{"LANG", "C.UTF-8"}, {"LC_CTYPE", "POSIX"}},
         "Ustawienia regionalne POSIX (z LC_CTYPE)" + noPolish + "LC_ALL=C.UTF-8."},
        {{{"LANG", "qq_QQ.utf8"}},
         "Brak w systemie ustawien regionalnych qq_QQ.utf8 (z LANG" + missing + "LANG=C.UTF-8" +
             generate + "qq_QQ.UTF-8" + run},
        {{{"LANG", "C.UTF-8"}, {"LC_ALL", "qq_QQ"}},
         "Brak w systemie ustawien regionalnych qq_QQ (z LC_ALL" + missing + "LC_ALL=C.UTF-8" +
             generate + "qq_QQ" + run},
        // Another category missing keeps every one at C, the letters too.
        {{{"LANG", "C.UTF-8"}, {"LC_MESSAGES", "qq_QQ.UTF-8"}},
         "Brak w systemie ustawien regionalnych qq_QQ.UTF-8 (z LC_MESSAGES" + missing +
             "LC_ALL=C.UTF-8" + generate + "qq_QQ.UTF-8" + run},
        {{{"LANG", "C\x1b[2J"}},
         "Brak w systemie ustawien regionalnych C^[[2J (z LANG" + missing + "LANG=C.UTF-8" +
             generate + "C^[[2J" + run},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        Dir d;
        std::map<std::string, std::string> env = c.env;
        env["TERM"] = "xterm-256color";
        Session s(d.path(), env, true);
        std::size_t at = s.waitFor(kCodePageWarning);
        ASSERT_NE(at, std::string::npos) << s.out();
        at += kCodePageWarning.size();
        const std::string last = c.said.substr(c.said.rfind(' ') + 1);
        EXPECT_EQ(lineUpTo(s, at, last), c.said) << s.out().substr(at);
        // The key is awaited, then start-up goes on to the menu.
        s.type("k");
        ASSERT_NE(s.waitFor("Wyjsc\r\n", at), std::string::npos) << s.out().substr(at);
        s.type("0\n");
        EXPECT_EQ(s.finish(), 0);
        for (unsigned char b : s.out())
            ASSERT_LT(b, 128) << "an ASCII terminal gets ASCII only";
    }
}

// A wrong BRZDEKOMAT_OUTPUT is said once, as a wrong BRZDEKOMAT_MIDI is, and
// both wait for one key before the menu clears them; right values say nothing.
TEST(WarningsE2E, WrongOutputAndMidiValuesAreSaidOnceBeforeTheMenu) {
    std::string output, midi;
    audiere::chooseOutput("pulse", nullptr, output);
    platform::chooseMidi("jack", midi);
    ASSERT_FALSE(output.empty());
    ASSERT_FALSE(midi.empty());
    struct Case {
        const char *what;
        std::map<std::string, std::string> env;
        std::vector<std::string> said;
    } cases[] = {
        {"wrong output", {{"BRZDEKOMAT_OUTPUT", "pulse"}}, {output}},
        {"wrong output and MIDI",
         {{"BRZDEKOMAT_OUTPUT", "pulse"}, {"BRZDEKOMAT_MIDI", "jack"}},
         {output, midi}},
        {"wrong MIDI", {{"BRZDEKOMAT_MIDI", "jack"}}, {midi}},
        {"right values", {{"BRZDEKOMAT_OUTPUT", "openal"}, {"BRZDEKOMAT_MIDI", "off"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        Session s(d.path(), c.env);
        std::string lines;
        for (const std::string &w : c.said)
            lines += Zawin(w) + "\n";
        if (!c.said.empty()) {
            ASSERT_NE(s.waitFor(lines + testing_support::kAnyKey), std::string::npos) << s.out();
            s.type("k");
        }
        const std::size_t menu = s.waitFor(testing_support::kMainMenuEnd);
        ASSERT_NE(menu, std::string::npos) << s.out();
        s.type("0\n");
        EXPECT_EQ(s.finish(), 0);
        const std::string &o = s.out();
        if (c.said.empty()) {
            EXPECT_EQ(o.find("Nieznana wartość"), std::string::npos) << o;
            continue;
        }
        // After the loaders' lines, before the menu, each once.
        const std::size_t at = o.find(lines);
        EXPECT_GT(at, o.find(testing_support::kKeysTail));
        EXPECT_LT(at, menu);
        for (const std::string &w : c.said)
            EXPECT_EQ(o.find(Zawin(w), o.find(Zawin(w)) + 1), std::string::npos) << "said once";
    }
}
