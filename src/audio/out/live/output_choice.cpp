#include "audio/out/output_choice.h"

#include <cstdlib>
#include <cstring>

namespace audiere {

OutputChoice chooseOutput(const char *output, const char *alsoftDrivers) {
    if (output && *output)
        return std::strcmp(output, "pipewire") == 0 ? OutputChoice::PipeWire : OutputChoice::OpenAL;
    return alsoftDrivers ? OutputChoice::OpenAL : OutputChoice::PipeWireOrOpenAL;
}

OutputChoice outputFromEnvironment() {
    return chooseOutput(std::getenv("BRZDEKOMAT_OUTPUT"), std::getenv("ALSOFT_DRIVERS"));
}

} // namespace audiere
