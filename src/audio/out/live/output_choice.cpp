#include "audio/out/live/output_choice.h"

#include <cstdlib>
#include <cstring>

#include "audio/out/live/openal_output.h"
#include "audio/out/live/pipewire_output.h"

namespace audiere {

OutputChoice chooseOutput(const char *output, const char *alsoftDrivers) {
    if (output && *output)
        return std::strcmp(output, "pipewire") == 0 ? OutputChoice::PipeWire : OutputChoice::OpenAL;
    return alsoftDrivers ? OutputChoice::OpenAL : OutputChoice::PipeWireOrOpenAL;
}

OutputChoice outputFromEnvironment() {
    return chooseOutput(std::getenv("BRZDEKOMAT_OUTPUT"), std::getenv("ALSOFT_DRIVERS"));
}

std::vector<const OutputOps *> outputsOf(OutputChoice choice) {
    switch (choice) {
    case OutputChoice::PipeWire:
        return {&kPipewireOutput};
    case OutputChoice::PipeWireOrOpenAL:
        return {&kPipewireOutput, &kOpenalOutput};
    case OutputChoice::OpenAL:
        break;
    }
    return {&kOpenalOutput};
}

std::vector<const OutputOps *> chooseOutputs() {
    return outputsOf(outputFromEnvironment());
}

} // namespace audiere
