/*
 * Turns an errno, or one of the negative codes of sys/files.h, into a Polish phrase: a switch
 * names the common failures, and any other number falls back to itself with the C library's own
 * description. PowodBledu wraps that phrase into a full sentence.
 */
#include "sys/reason.h"

#include <cerrno>
#include <cstring>

#include "sys/files.h"

std::string OpisBledu(int errnum) {
    switch (errnum) {
    case platform::kNotRegularFile:
        return "to nie jest zwykły plik (to potok, urządzenie lub gniazdo)";
    case platform::kUnsafeLink:
        return "to dowiązanie symboliczne leży w katalogu wspólnym (jak /tmp) i należy do innego "
               "użytkownika; program nie pójdzie za nim";
    case platform::kWriteProtected:
        return "plik jest tylko do odczytu (prawo zapisu przywróci chmod u+w)";
    case platform::kFileTooLarge:
        // The bound is shifted down to MiB, so the default of 64 << 20 bytes reads as 64.
        return "plik jest większy niż " + std::to_string(platform::kMaxFileBytes >> 20) + " MiB";
    case ENOENT:
        return "nie ma takiego pliku ani katalogu";
    case EACCES:
    // Both mean the permission is missing, so they share one phrase.
    case EPERM:
        return "brak uprawnień";
    case EISDIR:
        return "to jest katalog";
    case ENOTDIR:
        return "część ścieżki nie jest katalogiem";
    case ENOSPC:
        return "brak miejsca na dysku";
    case EDQUOT:
        return "przekroczony przydział miejsca na dysku";
    case EROFS:
        return "system plików jest tylko do odczytu";
    case ELOOP:
        return "zbyt wiele dowiązań symbolicznych";
    case ENAMETOOLONG:
        return "nazwa pliku jest za długa";
    case EIO:
        return "błąd odczytu lub zapisu na dysku";
    case EBUSY:
    case ETXTBSY:
        return "plik jest zajęty";
    case ENOMEM:
        return "brak pamięci";
    case EAGAIN:
        return "zasoby systemu chwilowo wyczerpane";
    }
    // English and plain ASCII from the C library: it passes any conversion.
    const char *opis = strerrordesc_np(errnum);
    // strerrordesc_np gives null for a number it does not know, and then only the number is shown.
    return "błąd systemu nr " + std::to_string(errnum) +
           (opis ? std::string(" (") + opis + ")" : "");
}

std::string PowodBledu(int errnum) {
    return "Powód: " + OpisBledu(errnum) + ".";
}
