// Which output plays a device's sounds: OpenAL Soft's own devices, or the
// PipeWire stream fed by OpenAL Soft's mixing. The one place that chooses.
#pragma once

#include <string>
#include <vector>

#include "audio/out/output.h"

namespace audiere {

enum class OutputChoice {
    OpenAL,          // OpenAL Soft's own devices, as ALSOFT_DRIVERS and its config say
    PipeWire,        // the PipeWire stream only; no server is no device
    PipeWireOrOpenAL // the PipeWire stream when a server answers, else OpenAL's
};

// From BRZDEKOMAT_OUTPUT ("pipewire", "openal"; null or empty when unset) and
// ALSOFT_DRIVERS (null when unset): a user who names OpenAL Soft's drivers
// asks for OpenAL's path. Any other value of the first is taken as unset, and
// warning gets the line that says so, in Polish; otherwise it is left empty.
OutputChoice chooseOutput(const char *output, const char *alsoftDrivers, std::string &warning);
OutputChoice chooseOutput(const char *output, const char *alsoftDrivers);

// The same, from the environment.
OutputChoice outputFromEnvironment(std::string &warning);
OutputChoice outputFromEnvironment();

// The outputs of a choice, in the order they are tried.
std::vector<const OutputOps *> outputsOf(OutputChoice choice);
// The outputs the environment chooses, as the program hands them to audio's
// setOutputChoice.
std::vector<const OutputOps *> chooseOutputs();

} // namespace audiere
