/*
 * Builds pipewireNoOutput's Polish account from the step that failed, always prefixed "PipeWire:
 * ". Helpers join the searched socket paths, read a connection errno against whether a socket was
 * found, and quote the server's own words through libraryWords.
 */
#include "audio/out/live/pipewire_output.h"

#include <cerrno>

#include "sys/reason.h"

namespace audiere {

namespace {

// For example, {"/a", "/b"} gives "/a ani /b", and an empty list gives "".
std::string lista(const std::vector<std::string> &sciezki) {
    std::string s;
    for (const std::string &p : sciezki)
        s += (s.empty() ? "" : " ani ") + p;
    return s;
}

// libpipewire tries every place in turn and tells the last refusal: a socket
// found where nothing answers is a server that is gone.
std::string zPolaczenia(int errnum, const std::string &gniazdo) {
    // Whether gniazdo is empty decides between two sentences: with no socket recorded it is no
    // server, with one found it is a server that is not running.
    switch (errnum) {
    case ENOENT:
    case EHOSTDOWN:
    case ECONNREFUSED:
        if (gniazdo.empty())
            return "brak serwera";
        return "serwer nie działa (jego gniazdo " + gniazdo +
               " zostało, ale nikt go nie obsługuje)";
    case EACCES:
    case EPERM:
        return "brak uprawnień do gniazda serwera";
    default:
        return "nie można połączyć się z serwerem (" + OpisBledu(errnum) + ")";
    }
}

// An empty message adds nothing, so sentences never end in empty parentheses.
std::string jegoSlowa(const std::string &message) {
    return message.empty() ? "" : " (" + libraryWords("PipeWire", message.c_str()) + ")";
}

} // namespace

std::string pipewireNoOutput(const PipewireFailure &f, const std::vector<std::string> &sockets) {
    using Step = PipewireFailure::Step;
    std::string opis;
    switch (f.step) {
    case Step::None:
    case Step::NoSocket:
        // Step None is reported like NoSocket, listing every searched path.
        opis = "brak serwera (nie ma gniazda " + lista(sockets) + ")";
        break;
    case Step::Thread:
        opis = "nie uruchomił się wątek klienta" +
               (f.errnum ? " (" + OpisBledu(f.errnum) + ")" : std::string());
        break;
    case Step::Context:
        // At the context step, ENOENT is read as a missing client.conf.
        opis = f.errnum == ENOENT ? "brak konfiguracji klienta client.conf (daje ją pakiet "
                                    "pipewire-bin)"
                                  : "nie powstał kontekst klienta" +
                                        (f.errnum ? " (" + OpisBledu(f.errnum) + ")" : "");
        break;
    case Step::Connect:
        opis = zPolaczenia(f.errnum, f.socket);
        break;
    case Step::NoAnswer:
        // One second matches kAnswerNs, the bound roundTrip waits for.
        opis = "serwer nie odpowiedział w ciągu sekundy";
        break;
    case Step::Gone:
        opis = "serwer zamknął połączenie" + jegoSlowa(f.message);
        break;
    case Step::Stream:
        // The server's words win. The errno is shown only when the server gave no message, and
        // nothing is added when neither exists.
        opis = "serwer nie przyjął strumienia odtwarzania" + (f.message.empty() && f.errnum
                                                                  ? " (" + OpisBledu(f.errnum) + ")"
                                                                  : jegoSlowa(f.message));
        break;
    }
    return "PipeWire: " + opis;
}

} // namespace audiere
