// The real program where libpipewire is installed but no PipeWire server
// answers (a PulseAudio-only machine): nothing but the program writes to its
// screen, OpenAL Soft plays when the user chose no output, and a user who
// chose PipeWire reads why it did not play, in Polish.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/e2e.h"
#include "support/screens.h"

using testing_support::kAnyKey;
using testing_support::kMainMenuEnd;
using testing_support::kUnset;
using testing_support::Session;
using testing_support::TempDir;

namespace {

const char kSystemSocket[] = "/run/pipewire/pipewire-0";
// Generous: only a failing test waits this long, and CI's cores are busy.
constexpr int kWaitMs = 30000;

// A socket left behind by a server that is gone: connecting is refused.
void staleSocket(const std::filesystem::path &path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof addr.sun_path);
    path.string().copy(addr.sun_path, sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    close(fd);
}

// A working directory with no sounds, a runtime directory of its own, and
// OpenAL Soft's wave output chosen by its configuration file (not by
// ALSOFT_DRIVERS, which would keep PipeWire out of the choice).
struct Machine : TempDir {
    Machine() {
        write("Keys.tdf", "0\n"); // the device opens all the same
        write("Levels.tdf", "1 P Opis\n");
        std::filesystem::create_directory(path() / "run");
        std::filesystem::create_directory(path() / "noconf");
        write("alsoft.conf",
              "[general]\ndrivers = wave\n[wave]\nfile = " + (path() / "out.wav").string() + "\n");
    }
    std::map<std::string, std::string> env(const char *output) const {
        return {{"ALSOFT_DRIVERS", kUnset},
                {"ALSOFT_CONF", (path() / "alsoft.conf").string()},
                {"XDG_RUNTIME_DIR", (path() / "run").string()},
                {"BRZDEKOMAT_OUTPUT", output ? output : kUnset}};
    }
};

// The screen as one text: the program's long lines are wrapped at spaces.
std::string flat(std::string s) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

bool libraryLog(const std::string &s) {
    return s.find("[W]") != std::string::npos || s.find("[E]") != std::string::npos ||
           s.find("[I]") != std::string::npos;
}

// Enters piano mode and leaves it and the program; waits at a warning first
// when warned.
void playAndLeave(Session &s, bool warned) {
    ASSERT_NE(s.waitFor(kMainMenuEnd, 0, kWaitMs), std::string::npos) << s.out() << s.err();
    s.type("1\n");
    if (warned) {
        ASSERT_NE(s.waitFor(kAnyKey, 0, kWaitMs), std::string::npos) << s.out();
        s.type("k");
    }
    ASSERT_NE(s.waitFor("Opis poziomu: Opis\n", 0, kWaitMs), std::string::npos)
        << s.out() << s.err();
    const std::size_t mode = s.out().size();
    s.type("\x1b");
    ASSERT_NE(s.waitFor(kMainMenuEnd, mode, kWaitMs), std::string::npos) << s.out();
    s.type("0\n");
    EXPECT_EQ(s.finish(kWaitMs), 0);
}

} // namespace

TEST(OutputE2E, WithoutAPipeWireServerOpenALSoftPlaysAndNothingElseWrites) {
    if (std::filesystem::exists(kSystemSocket))
        GTEST_SKIP() << "a system-wide PipeWire server runs here";
    struct Case {
        const char *what;
        bool socket;   // one left behind by a server that is gone
        bool noConfig; // and libpipewire without its client.conf
    } cases[] = {
        {"no socket at all", false, false},
        {"a dead server's socket", true, false},
        {"a dead server's socket, no client.conf", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        if (c.socket)
            staleSocket(m.path() / "run" / "pipewire-0");
        auto env = m.env(nullptr);
        if (c.noConfig)
            env["PIPEWIRE_CONFIG_DIR"] = (m.path() / "noconf").string();
        Session s(m.path(), env);
        playAndLeave(s, false);
        EXPECT_EQ(s.out().find("Nie udało się otworzyć urządzenia"), std::string::npos) << s.out();
        EXPECT_FALSE(libraryLog(s.out() + s.err())) << s.out() << s.err();
        EXPECT_TRUE(std::filesystem::exists(m.path() / "out.wav")) << "OpenAL Soft's output";
    }
}

TEST(OutputE2E, PipeWireChosenWithoutAServerSaysWhyInPolish) {
    if (std::filesystem::exists(kSystemSocket))
        GTEST_SKIP() << "a system-wide PipeWire server runs here";
    struct Case {
        const char *what;
        bool socket;
        bool noConfig;
        std::string reason; // after "Powód: PipeWire: "
    } cases[] = {
        {"no socket at all", false, false, ""},
        {"a dead server's socket", true, false, "serwer nie działa (jego gniazdo "},
        {"a dead server's socket, no client.conf", true, true,
         "brak konfiguracji klienta client.conf (daje ją pakiet pipewire-bin)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        if (c.socket)
            staleSocket(m.path() / "run" / "pipewire-0");
        auto env = m.env("pipewire");
        if (c.noConfig)
            env["PIPEWIRE_CONFIG_DIR"] = (m.path() / "noconf").string();
        Session s(m.path(), env);
        playAndLeave(s, true);
        const std::string run = (m.path() / "run").string();
        std::string reason = c.reason;
        if (reason.empty())
            reason =
                "brak serwera (nie ma gniazda " + run + "/pipewire-0 ani " + kSystemSocket + ").";
        else if (!c.noConfig)
            reason += run + "/pipewire-0 zostało, ale nikt go nie obsługuje).";
        EXPECT_NE(flat(s.out()).find(
                      flat("ALSOFT_DRIVERS=pulse)! Powód: PipeWire: " + reason + " " + kAnyKey)),
                  std::string::npos)
            << s.out();
        EXPECT_FALSE(libraryLog(s.out() + s.err())) << s.out() << s.err();
        EXPECT_FALSE(std::filesystem::exists(m.path() / "out.wav")) << "no other output";
    }
}

// A user who asks libpipewire for its log still gets it: here standard error
// is no terminal, so it goes there, as libpipewire sends it.
TEST(OutputE2E, PIPEWIRE_DEBUGStillGivesTheLibrarysLog) {
    Machine m;
    staleSocket(m.path() / "run" / "pipewire-0");
    auto env = m.env("pipewire");
    env["PIPEWIRE_CONFIG_DIR"] = (m.path() / "noconf").string();
    env["PIPEWIRE_DEBUG"] = "2";
    Session s(m.path(), env);
    playAndLeave(s, true);
    EXPECT_NE(s.err().find("can't load config client.conf"), std::string::npos) << s.err();
    EXPECT_FALSE(libraryLog(s.out())) << "the screen's own output holds none of it";
}
