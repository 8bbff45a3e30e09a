// Which output the environment chooses: BRZDEKOMAT_OUTPUT first, then a user's
// ALSOFT_DRIVERS keeps OpenAL Soft's own path.
#include <gtest/gtest.h>

#include "audio/out/output_choice.h"

using audiere::chooseOutput;
using audiere::OutputChoice;

// BRZDEKOMAT_OUTPUT set to exactly "pipewire" or "openal" wins over ALSOFT_DRIVERS. Any other
// non-empty value, including "PipeWire", gives OpenAL. An empty value counts as unset, and then a
// set ALSOFT_DRIVERS, even an empty one, gives OpenAL, while an unset one gives PipeWireOrOpenAL.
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
        {"PipeWire", nullptr, OutputChoice::OpenAL},
        {"alsa", nullptr, OutputChoice::OpenAL},
    };
    // Null pointers are printed as "(unset)" because streaming a null char pointer is undefined.
    for (const auto &c : cases)
        EXPECT_EQ(chooseOutput(c.output, c.drivers), c.want)
            << "BRZDEKOMAT_OUTPUT=" << (c.output ? c.output : "(unset)")
            << " ALSOFT_DRIVERS=" << (c.drivers ? c.drivers : "(unset)");
}
