// The program's texts that tests of several files wait for or compare with,
// each written once: lines of its screens, its reasons and the smallest data
// files the end-to-end tests start it on.
//
// const and not inline, so each test source has its own copy compiled in its
// own character set (code page 852, or UTF-8 where CMakeLists.txt says so),
// as a literal in its place would be; an inline variable would give every
// source the bytes of one of them.
#pragma once

#include <string>

namespace testing_support {

// --- The main menu and the way out -------------------------------------------
// The main menu's last line: the menu is drawn whole.
const std::string kMainMenuEnd = "    0. Wyjść\n";
// Its last word and line end as a UTF-8 terminal gets them.
const std::string kMainMenuEndOnTerminal = "Wyj\xc5\x9b\xc4\x87\r\n";
const std::string kWrongChoice = " Zly wybor!\n";
// The last of the shutdown lines.
const std::string kShutdownEnd = "Trwa wlasciwe wylaczanie!\n";
const std::string kShutdownEndOnTerminal = "Trwa wlasciwe wylaczanie!\r\n";

// --- Every screen ------------------------------------------------------------
// The wait for a key after a message.
const std::string kAnyKey = "Naciśnij dowolny klawisz, by kontynuować!\n";
// Above the key line after the loading lines, when sounds did not open.
const std::string kUnopenedHead = "Nie zabrzmią dźwięki, których nie udało się otworzyć:\n";
// The way out of a list of sounds (the sound test, a shortcut to remove).
const std::string kListEnd = "    0. Wyjście\n";
const std::string kOutOfRange = "Zakres został przekroczony!\n";
// The loaders' first lines, and what the second says.
const std::string kOpeningConfing = "Otwieranie Confing.tdf...\n";
const std::string kOpeningLevels = "Otwieranie Levels.tdf...\n";
const std::string kOpenSucceeded = "Otwieranie powiodło się!\n";
const std::string kOpenFailed = "Otwieranie niepowiodło się!\n";
// The first lines of a Keys.tdf that opens, before its entries.
const std::string kKeysHead = "Otwieranie pliku Keys.tdf...\n"
                              "Plik Keys.tdf został otwarty z powodzeniem!\n"
                              "Wczytano ilość dźwięków!\n"
                              "Zaalokowano pamięć dla nazw plików ze dźwiękami!\n"
                              "Zaalokowano pamięć dla klawiszy!\n"
                              "Zaalokowano pamięć dla numerów poziomów!\n";
// The lines after its entries.
const std::string kKeysTail = "Klawisze zostały pobrane!\nKlawisze zostały przygotowane!\n";

// The warning of a sound mode without a device, as the screens wrap it.
const std::string kNoDeviceWarning =
    "Nie udało się otworzyć urządzenia dźwiękowego, dźwięki nie będą słyszalne\n"
    "(wyjście wybiera zmienna BRZDEKOMAT_OUTPUT=pipewire lub openal, sterownik OpenAL\n"
    "Soft zmienna ALSOFT_DRIVERS, np. ALSOFT_DRIVERS=pulse)!";

// --- Song playback and the melody creator ------------------------------------
const std::string kSongPrompt = "Podaj nazwę pliku: ";
const std::string kSongEnd = "Koniec!\n";
const std::string kSongEndOnTerminal = "Koniec!\r\n";
const std::string kSaveNamePrompt = "Podaj nazwę pliku do zapisania(Bez spacji): ";
const std::string kSaveTitlePrompt = "Podaj nazwę utworu(bez spacji): ";
const std::string kSaveYearPrompt = "Wpisz rok: \n";
const std::string kSaving = "Trwa zapisywanie...\n";
const std::string kSaved = "Zapisano!\n";
// Before the path of a saved song, and of a take kept when input ended.
const std::string kSavedPath = "Ścieżka pliku: ";
const std::string kTakeKept = "Niezapisane nagranie zachowano w pliku: ";
// A song's name typed with a control character in it.
const std::string kControlInName = "Nazwa pliku nie może zawierać znaków sterujących!\n";
// Asked when input ends before a take is saved.
const std::string kAskThrowAway = "Wyrzucić nagranie? (t/n)\n";

// --- Options -----------------------------------------------------------------
const std::string kOptionsMenuEnd = "    0. Wyjscie z Opcji\n";
const std::string kShortcutMenuEnd = "    3. Zagrać dźwięk\n    0. Wyjść\n";
// The last line of the list of colours.
const std::string kColoursEnd = "   0. Nie chcę zmieniać kolorów.\n";
const std::string kAskChange = "Wprowadzić zmiany teraz?(t/n): \n";
const std::string kVolumeSet = "Glośność została ustawiona!\n";
const std::string kConfingNotSaved = "Nie udało się zapisać ustawień w pliku Confing.tdf!\n";

// --- Reasons -----------------------------------------------------------------
const std::string kNotRegularReason =
    "Powód: to nie jest zwykły plik (to potok, urządzenie lub gniazdo).";
const std::string kDirectoryReason = "Powód: to jest katalog.";
const std::string kTooLargeReason = "Powód: plik jest większy niż 64 MiB.";
const std::string kNoSuchFileReason = "Powód: nie ma takiego pliku ani katalogu.";
const std::string kNotDirectoryReason = "Powód: część ścieżki nie jest katalogiem.";
// A sound file that is not there, as the screens wrap it at 80 columns.
const std::string kNoSoundReason =
    "Powód: nie ma takiego pliku (nazwę bez ukośnika na początku liczy się od\nkatalogu, w "
    "którym uruchomiono program).\n";

// --- Data files the end-to-end tests start the program on --------------------
// One sound, c.wav on the key a.
const std::string kOneKey = "1\nc.wav a 0\n";
// Two sounds on one level: a.wav on the key a, b.wav on s.
const std::string kTwoKeys = "2 a.wav a 0 b.wav s 0";
// One level, and the line piano mode shows for it.
const std::string kOneLevel = "1 P opis";
const std::string kOneLevelShown = "Opis poziomu: opis\n";
const std::string kOneLevelShownOnTerminal = "Opis poziomu: opis\r\n";
// Confing.tdf at the default volume (5) and at full volume, light grey on black.
const std::string kConfingDefault = "5 0 7 0 0 0 0 ";
const std::string kConfingLoud = "10 0 7 0 0 0 0 ";

} // namespace testing_support
