// Brzdekomat: start-up, main menu and shutdown.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_openal.h"
#include "audio/out/live/output_choice.h"
#include "keys/keyqueue.h"
#include "midi/midi_choice.h"
#include "midi/midi_input.h"
#include "piano/keymap.h"
#include "piano/piano.h"
#include "settings/config.h"
#include "settings/options.h"
#include "shell/cli.h"
#include "shell/log.h"
#include "shell/screen.h"
#include "shell/state.h"
#include "songs/creator.h"
#include "songs/playback.h"
#include "term/terminal.h"
#include "text/charset.h"
#include "text/controls.h"

namespace {

void temp() {
    std::cout << "Trwa usuwanie skladnikow tymczasowych programu! : ";
}

// The MIDI keyboards, heard by the modes that play from start-up to the end:
// one linked now is linked still when a mode begins. No MIDI anywhere: nothing
// said, nothing changed.
std::unique_ptr<platform::MidiInput> midi;

void otworzMidi(platform::MidiChoice wybor) {
    midi = platform::openMidiKeys(wybor);
    if (midi)
        platform::setMidiSources([] { return midi->sources(); });
}

// The warnings this program adds at start-up, each laid out for the console,
// then one wait, so that they are read before the menu clears them.
void powiedzUwagi(const std::vector<std::string> &uwagi) {
    bool byly = false;
    for (const std::string &uwaga : uwagi)
        if (!uwaga.empty()) {
            std::cout << Zawin(uwaga) << '\n';
            byly = true;
        }
    if (byly)
        CzekajNaKlawisz();
}

// After the code page warning: the locale asked for, and how to get the
// Polish letters.
std::string uwagaLokalizacji() {
    const platform::LocaleAsked l = platform::askedLocale();
    const std::string nazwa = platform::visibleControls(l.name);
    const std::string skad =
        l.variable.empty() ? "domyślne, LC_ALL, LC_CTYPE i LANG są puste" : "z " + l.variable;
    // LC_ALL outweighs the others; LANG only counts where none of them is set.
    const std::string zmiana =
        (l.variable.empty() || l.variable == "LANG" ? "LANG" : "LC_ALL") + std::string("=C.UTF-8");
    if (!l.missing)
        return "Ustawienia regionalne " + nazwa + " (" + skad +
               ") nie mają polskich liter, więc są one pokazywane bez ogonków. Pokaże je "
               "uruchomienie programu z " +
               zmiana + ".";
    return "Brak w systemie ustawień regionalnych " + nazwa + " (" + skad +
           "), więc polskie litery są pokazywane bez ogonków. Pokaże je uruchomienie programu z " +
           zmiana + " albo wygenerowanie tych ustawień (jako root: odkomentuj " +
           platform::visibleControls(platform::localeGenName(l.name)) +
           " w /etc/locale.gen i uruchom locale-gen).";
}

void start() {
    if (platform::switchCodePage852() != 0) {
        std::cout << "Wystapil blad przy zmianie strony kodowej! Zamiast polskich znakow beda "
                     "krzaczki!\n";
        std::cout << Zawin(uwagaLokalizacji()) << '\n';
        Klawisz();
    }
    LogClear();
    InitConfing();
    KeysInit();
    LevelsInit();
    BankInit();
    std::string uwagaWyjscia, uwagaMidi;
    audiere::outputFromEnvironment(uwagaWyjscia);
    const platform::MidiChoice wybor = platform::midiFromEnvironment(uwagaMidi);
    powiedzUwagi({uwagaWyjscia, uwagaMidi});
    otworzMidi(wybor);
}

void menu() {
    for (;;) {
        tk();
        std::cout << "Witaj w Brzdekomat! Co chcesz zrobić? \n    1. Pograć na fortepianie\n    2. "
                     "Poszperać w opcjach\n    3. Puścić wcześniej ułożoną piosenkę\n    4. Wejść "
                     "do kreatora muzyki.\n    0. Wyjść\n";
        switch (WyborMenu()) {
        case '0':
            return;
        case '1':
            Graj();
            break;
        case '2':
            Opcje();
            break;
        case '3':
            PlayPr();
            break;
        case '4':
            Stworz();
            break;
        default:
            std::cout << " Zly wybor!\n";
            Klawisz();
        }
    }
}

template <class T> void zwolnij(const char *co, T *&tabela) {
    temp();
    std::cout << co << '\n';
    delete[] tabela;
    tabela = nullptr;
}

void shutdown() {
    // The user's own screen comes back first, so these lines stay after exit.
    platform::leaveFullScreen();
    std::cout << "Zmienienie strony kodowej! \n";
    std::cout << "Przygotowanie do wylaczenia programu!!!\n";
    zwolnij(" mapy klawiszy", MapaKlawiszy);
    zwolnij(" nazw poziomow", NazwaPoziomow);
    zwolnij(" opisow poziomow", OpisPoziomow);
    zwolnij(" konfiguracji programu", Konfiguracja);
    zwolnij(" mapy dzwiekow", MapaDzwiekow);
    std::cout << "Trwa wlasciwe wylaczanie!\n";
    for (const std::string &linia : LinieNaKoniec())
        std::cout << linia << '\n';
    // The last lines are out before anything that may go wrong on the way out.
    std::cout.flush();
}

} // namespace

int main(int argc, char **argv) {
    // Arguments are handled before the terminal or any file is touched.
    if (int status = cli::handle(std::vector<std::string>(argv + 1, argv + argc)); status >= 0)
        return status;
    // The modes play through the outputs the environment chooses.
    audiere::setOutputChoice(audiere::chooseOutputs);
    platform::initConsole();
    start();
    menu();
    shutdown();
    platform::setMidiSources({});
    midi.reset();
    return 0;
}
