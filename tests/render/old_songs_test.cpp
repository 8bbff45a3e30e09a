// A song without a touch renders as it did before songs kept one, byte for
// byte: the files in tests/fixtures/render_before_touch/ are what the render
// tool wrote then (a restart, notes struck together, a sound resampled).
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "support/e2e.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RenderBeforeTouch, ASongWithoutATouchRendersAsBefore) {
    const fs::path fixtures = fs::path(FIXTURES_DIR) / "render_before_touch";
    testing_support::TempDir d;
    for (const char *f : {"a.wav", "b.wav", "c.wav", "song.tsf"})
        fs::copy_file(fixtures / f, d.path() / f);
    // A bank beside it changes nothing: the song says no key was let go.
    d.write("Bank.tdf", "instrument P 0 100 dzwiek a.wav 57 P - dzwiek b.wav 64 P -");
    for (const auto &[rate, expected] :
         {std::pair<const char *, const char *>{"48000", "expected.wav"},
          {"44100", "expected-44100.wav"}}) {
        SCOPED_TRACE(rate);
        testing_support::Ran r = testing_support::runHere(
            {RENDER_BIN, "--volume", "8", "--rate", rate, "song.tsf", "out.wav"}, d.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(slurp(d.path() / "out.wav") == slurp(fixtures / expected))
            << "the bytes differ";
    }
}

} // namespace
