// What every screen shares: colours, the cleared window with its banner, and
// the reads of the keyboard.
#pragma once

#include <string>
#include <vector>

// Console colour state.
void textcolor(int colour);
void textbackground(int colour);
int currentAttribute();

// Clears the window in the configured colours and draws the banner.
void tk();

// Outcome of a stream read.
enum class Odczyt {
    Ok,     // a value was read
    Zly,    // input the read cannot take: the rest of the line is discarded
    Koniec, // end of standard input
};

// One word: white space skipped, then everything up to the next white space.
Odczyt CzytajSlowo(std::string &word);
// A signed 32-bit decimal number; stops before the first character that cannot continue it.
Odczyt CzytajLiczbe(int &number);
// The next character that is not white space.
Odczyt CzytajZnak(char &c);
// The rest of the line; its line end is consumed, not stored.
Odczyt CzytajLinie(std::string &line);

// After Odczyt::Koniec: when the end was Ctrl-D typed on a terminal, makes
// the stream ready to read again and returns true; false when input has
// ended for good (a pipe's end, a terminal hung up).
bool WznowPoCtrlD();

// Lines the shutdown says after its own, on the user's screen, for what must
// be known once the program's screen is gone (where a recording was saved).
void PowiedzNaKoniec(const std::string &linia);
const std::vector<std::string> &LinieNaKoniec();

// A menu choice: the first character of one word (the rest of the word is
// dropped); '0', the exit of every menu, once input has ended.
char WyborMenu();

// The program's own message laid out for the 80-column console: lines break
// between words (a word longer than a line stays whole).
std::string Zawin(const std::string &tekst);

// The single-key read: no Enter, no echo; extended keys come as 224 and a code.
int Klawisz();

// The line that says a key is awaited, the text the song player's close shows.
extern const char kNacisnijKlawisz[];
// After a warning that this program adds: says that a key is awaited, then
// waits for one. The warnings it shares with the original keep their silent
// waits.
int CzekajNaKlawisz();

// The console the program was made for shows this many lines.
constexpr int kWierszeEkranu = 25;

// A loader's lines go to the terminal a screenful at a time: a flush per line
// would send a key map of a million entries in three million writes. What is
// left goes when the object does; every read flushes before it waits.
class WierszeLadowania {
  public:
    WierszeLadowania() = default;
    WierszeLadowania(const WierszeLadowania &) = delete;
    WierszeLadowania &operator=(const WierszeLadowania &) = delete;
    ~WierszeLadowania();
    // After n lines have been written.
    void po(int n = 1);

  private:
    int wiersze_ = 0;
};
