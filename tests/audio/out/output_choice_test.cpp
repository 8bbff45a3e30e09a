// Which output the environment chooses: BRZDEKOMAT_OUTPUT first, then a user's
// ALSOFT_DRIVERS keeps OpenAL Soft's own path; where PipeWire's server is
// looked for, and where its library's log goes.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "audio/out/live/output_choice.h"
#include "audio/out/live/pipewire_env.h"
#include "audio/out/live/pipewire_output.h"
#include "support/e2e.h"

using audiere::chooseOutput;
using audiere::OutputChoice;

TEST(OutputChoice, TheVariableFirstThenALSOFT_DRIVERS) {
    struct {
        const char *output, *drivers;
        OutputChoice want;
    } cases[] = {
        {nullptr, nullptr, OutputChoice::PipeWireOrOpenAL},
        {"", nullptr, OutputChoice::PipeWireOrOpenAL},
        {nullptr, "null", OutputChoice::OpenAL},
        {nullptr, "wave", OutputChoice::OpenAL},
        {nullptr, "", OutputChoice::OpenAL},
        {"", "pulse", OutputChoice::OpenAL},
        {"pipewire", nullptr, OutputChoice::PipeWire},
        {"pipewire", "null", OutputChoice::PipeWire},
        {"openal", nullptr, OutputChoice::OpenAL},
        {"openal", "pulse", OutputChoice::OpenAL},
        // A value it does not know is taken as unset.
        {"PipeWire", nullptr, OutputChoice::PipeWireOrOpenAL},
        {"alsa", nullptr, OutputChoice::PipeWireOrOpenAL},
        {"pulse", "pulse", OutputChoice::OpenAL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chooseOutput(c.output, c.drivers), c.want)
            << "BRZDEKOMAT_OUTPUT=" << (c.output ? c.output : "(unset)")
            << " ALSOFT_DRIVERS=" << (c.drivers ? c.drivers : "(unset)");
}

// A value it does not know is said in one line, with the values it takes and
// its control bytes in caret notation; a value it knows, or none, says nothing.
TEST(OutputChoice, AWrongValueIsSaidWithTheValuesItTakes) {
    const std::string rest = "'; wyjście dźwięku zostanie wybrane samo, jak bez tej zmiennej. "
                             "Zmienna przyjmuje wartości pipewire lub openal (sterownik OpenAL "
                             "Soft, np. pulse, wybiera zmienna ALSOFT_DRIVERS).";
    const std::string head = "Nieznana wartość zmiennej BRZDEKOMAT_OUTPUT: '";
    struct {
        const char *output;
        std::string said;
    } cases[] = {
        {nullptr, ""},
        {"", ""},
        {"pipewire", ""},
        {"openal", ""},
        {"pulse", head + "pulse" + rest},
        {"PipeWire", head + "PipeWire" + rest},
        {"x\x1b[2J\x7f", head + "x^[[2J^?" + rest},
    };
    for (const auto &c : cases) {
        std::string warning = "left from before";
        chooseOutput(c.output, nullptr, warning);
        EXPECT_EQ(warning, c.said) << (c.output ? c.output : "(unset)");
    }
}

// Each choice is a list of outputs tried in turn; an output's name is what
// BRZDEKOMAT_OUTPUT calls it, and names it alone.
TEST(OutputChoice, EachChoiceListsItsOutputsInTheOrderTheyAreTried) {
    auto names = [](OutputChoice choice) {
        std::vector<std::string> n;
        for (const audiere::OutputOps *ops : audiere::outputsOf(choice))
            n.push_back(ops->name);
        return n;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(OutputChoice::PipeWireOrOpenAL), (V{"pipewire", "openal"}));
    EXPECT_EQ(names(OutputChoice::PipeWire), V{"pipewire"});
    EXPECT_EQ(names(OutputChoice::OpenAL), V{"openal"});
    for (const audiere::OutputOps *ops : audiere::outputsOf(OutputChoice::PipeWireOrOpenAL))
        EXPECT_EQ(names(chooseOutput(ops->name, nullptr)), V{ops->name});
}

// Where libpipewire 0.3.65 looks for its server, checked against the library
// itself (PIPEWIRE_DEBUG=4 pw-cli logs each path it tries): the program asks
// it only when one of these is a socket.
TEST(OutputChoice, ThePipeWireSocketsAreWhereTheLibraryLooks) {
    using audiere::pipewireSockets;
    using V = std::vector<std::string>;
    struct {
        const char *remote, *pwDir, *xdgDir, *profile;
        V want;
    } cases[] = {
        {nullptr, nullptr, "/run/user/7", nullptr,
         V{"/run/user/7/pipewire-0", "/run/pipewire/pipewire-0"}},
        {"", nullptr, "/run/user/7", nullptr,
         V{"/run/user/7/pipewire-0", "/run/pipewire/pipewire-0"}},
        {nullptr, "/p", "/x", "/u", V{"/p/pipewire-0", "/run/pipewire/pipewire-0"}},
        {nullptr, nullptr, nullptr, "/u", V{"/u/pipewire-0", "/run/pipewire/pipewire-0"}},
        {nullptr, nullptr, nullptr, nullptr, V{"/run/pipewire/pipewire-0"}},
        {nullptr, "", "/x", nullptr, V{"/pipewire-0", "/run/pipewire/pipewire-0"}},
        {"other", nullptr, "/x", nullptr, V{"/x/other", "/run/pipewire/other"}},
        {"/abs/sock", "/p", "/x", nullptr, V{"/abs/sock"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pipewireSockets(c.remote, c.pwDir, c.xdgDir, c.profile), c.want)
            << (c.remote ? c.remote : "(unset)") << " " << (c.xdgDir ? c.xdgDir : "(unset)");
}

TEST(OutputChoice, OnlyASocketCountsAsAServer) {
    testing_support::TempDir d;
    const std::string sock = (d.path() / "pipewire-0").string();
    const std::string file = (d.path() / "file").string();
    d.write("file", "x");
    EXPECT_EQ(audiere::firstSocket({sock, file}), "");
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    close(fd); // left behind, as by a server that died: still a socket
    EXPECT_EQ(audiere::firstSocket({file, sock}), sock);
    EXPECT_EQ(audiere::firstSocket({}), "");
}

// libpipewire's log is silent, unless PIPEWIRE_DEBUG asks for it; then it goes
// where PIPEWIRE_LOG says, to standard error when that is no terminal, and
// never to the terminal, which is the program's screen.
TEST(OutputChoice, PipeWiresLogNeverReachesTheTerminal) {
    struct {
        const char *debug, *logFile;
        bool terminal;
        bool silent;
        const char *file;
    } cases[] = {
        {nullptr, nullptr, true, true, ""},       {"", nullptr, true, true, ""},
        {nullptr, "/tmp/l", false, true, ""},     {"3", nullptr, true, false, "pipewire.log"},
        {"3", "", true, false, "pipewire.log"},   {"3", "/tmp/l", true, false, ""},
        {"pw.conf:4", nullptr, false, false, ""},
    };
    for (const auto &c : cases) {
        audiere::PipewireLog plan = audiere::pipewireLogPlan(c.debug, c.logFile, c.terminal);
        SCOPED_TRACE(std::string(c.debug ? c.debug : "(unset)") + " terminal " +
                     (c.terminal ? "yes" : "no"));
        EXPECT_EQ(plan.silent, c.silent);
        EXPECT_EQ(plan.file, c.file);
    }
}

// Without a socket, libpipewire is not asked at all: the failure says which
// sockets were looked for, and nothing was connected.
TEST(OutputChoice, WithoutASocketPipeWireIsNotAsked) {
    if (std::filesystem::exists("/run/pipewire/pipewire-0"))
        GTEST_SKIP() << "a system-wide PipeWire server runs here";
    testing_support::TempDir d;
    struct Saved {
        std::string name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char *v : {"PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR"}) {
        const char *was = std::getenv(v);
        saved.push_back({v, was ? std::optional<std::string>(was) : std::nullopt});
        unsetenv(v);
    }
    setenv("XDG_RUNTIME_DIR", d.path().c_str(), 1);
    audiere::PipewireFailure failure;
    EXPECT_EQ(audiere::connectPipewire(failure), nullptr);
    EXPECT_EQ(failure.step, audiere::PipewireFailure::Step::NoSocket);
    for (const Saved &s : saved)
        if (s.value)
            setenv(s.name.c_str(), s.value->c_str(), 1);
        else
            unsetenv(s.name.c_str());
}
