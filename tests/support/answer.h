// A screen of the real program answered: what the end-to-end tests type.
#pragma once

#include <cstddef>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

#include "support/e2e.h"

namespace testing_support {

// Waits for prompt's text after position from, then types; where it ends.
inline std::size_t answer(Session &s, const std::string &prompt, const std::string &typed,
                          std::size_t from) {
    std::size_t at = s.waitFor(prompt, from);
    EXPECT_NE(at, std::string::npos) << "waiting for " << prompt << "\n" << s.out();
    if (at == std::string::npos)
        throw std::runtime_error("screen not shown");
    s.type(typed);
    return at + prompt.size();
}

} // namespace testing_support
