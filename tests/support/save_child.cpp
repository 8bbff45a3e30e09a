// A save through a TempFile ended by SIGTERM before its rename, in a process
// of its own: the ending signals get their owner once a process, so only in
// a fresh one is a handler set before the first save the one the owner
// chains to, as in the program. With "own", that handler marks DIR/handled
// and exits 3. Exits 1 when the save does not start, 2 when the signal did
// not end it.
//   brzdekomat_save_child DIR own|default
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "sys/files.h"

namespace {

std::string gHandled;

void onTerm(int) {
    ::close(::open(gHandled.c_str(), O_WRONLY | O_CREAT, 0644));
    ::_exit(3);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3)
        return 1;
    const std::string dir = argv[1];
    gHandled = dir + "/handled";
    if (std::strcmp(argv[2], "own") == 0)
        std::signal(SIGTERM, onTerm);
    platform::TempFile t;
    if (t.create(dir + "/song.tsf") != 0 || ::write(t.fd(), "T 1 0 ", 6) != 6)
        return 1;
    ::raise(SIGTERM);
    return 2;
}
