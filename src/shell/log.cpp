#include "shell/log.h"

#include <unistd.h>

#include "sys/files.h"

namespace {
const char *const kLogFile = "Log.txt";

// Only into a regular file: a FIFO or a device named Log.txt is left alone
// (the log has no reader to tell, so a failure stays silent).
void pisz(const std::string &tekst, bool odNowa) {
    int blad = 0;
    int fd = platform::openRegularForWriting(kLogFile, odNowa, blad);
    if (fd < 0)
        return;
    if (::lseek(fd, 0, SEEK_END) >= 0) {
        ssize_t w = ::write(fd, tekst.data(), tekst.size());
        (void)w;
    }
    ::close(fd);
}
} // namespace

void LogClear() {
    pisz("               LOG Z BRZDEKOMAT\n", true);
}

void Log(int type, const std::string &text) {
    static const char *const prefixes[] = {
        "    [NorInf] ", "    [FilErr] ", "    [MusNot] ", "    [SavErr] ", "    [CrtErr] ",
    };
    const char *prefix =
        type >= 1 && type <= 5 ? prefixes[type - 1] : "    [LogErr] Zly typ bledu. Tresc bledu : ";
    pisz(prefix + text + '\n', false);
}
