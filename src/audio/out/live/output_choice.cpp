/*
 * Decides which outputs to try from two environment variables. chooseOutput matches the output
 * variable exactly against "pipewire" or "openal" and warns about any other non-empty value.
 * Otherwise it picks OpenAL whenever ALSOFT_DRIVERS is set, else PipeWire then OpenAL. outputsOf
 * turns a choice into the ordered list of output ops.
 */
#include "audio/out/live/output_choice.h"

#include <cstdlib>
#include <cstring>

#include "audio/out/live/openal_output.h"
#include "audio/out/live/pipewire_output.h"
#include "text/controls.h"

namespace audiere {

OutputChoice chooseOutput(const char *output, const char *alsoftDrivers, std::string &warning) {
    // Cleared first, so a reused string carries no earlier warning when the value is valid or
    // unset.
    warning.clear();
    if (output && std::strcmp(output, "pipewire") == 0)
        return OutputChoice::PipeWire;
    if (output && std::strcmp(output, "openal") == 0)
        return OutputChoice::OpenAL;
    if (output && *output)
        // The value comes from anywhere: its control bytes are shown, not obeyed.
        warning = "Nieznana wartość zmiennej BRZDEKOMAT_OUTPUT: '" +
                  platform::visibleControls(output) +
                  "'; wyjście dźwięku zostanie wybrane samo, jak bez tej zmiennej. Zmienna "
                  "przyjmuje wartości pipewire lub openal (sterownik OpenAL Soft, np. pulse, "
                  "wybiera zmienna ALSOFT_DRIVERS).";
    // The check is for null, not empty, so ALSOFT_DRIVERS set to "" still picks OpenAL. An unknown
    // output value also lands here, after its warning.
    return alsoftDrivers ? OutputChoice::OpenAL : OutputChoice::PipeWireOrOpenAL;
}

OutputChoice chooseOutput(const char *output, const char *alsoftDrivers) {
    std::string warning;
    return chooseOutput(output, alsoftDrivers, warning);
}

OutputChoice outputFromEnvironment(std::string &warning) {
    return chooseOutput(std::getenv("BRZDEKOMAT_OUTPUT"), std::getenv("ALSOFT_DRIVERS"), warning);
}

OutputChoice outputFromEnvironment() {
    std::string warning;
    return outputFromEnvironment(warning);
}

std::vector<const OutputOps *> outputsOf(OutputChoice choice) {
    switch (choice) {
    case OutputChoice::PipeWire:
        return {&kPipewireOutput};
    case OutputChoice::PipeWireOrOpenAL:
        // PipeWire comes first, so OpenAL is tried only when PipeWire's open fails.
        return {&kPipewireOutput, &kOpenalOutput};
    case OutputChoice::OpenAL:
        // OpenAL and any value outside the enum both end with OpenAL alone.
        break;
    }
    return {&kOpenalOutput};
}

std::vector<const OutputOps *> chooseOutputs() {
    return outputsOf(outputFromEnvironment());
}

} // namespace audiere
