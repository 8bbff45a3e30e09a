// Why a sound or a device did not open, in Polish: the one account that the
// modes and the render tool give.
#pragma once

#include <string>

// Why the last open failed: what the file or the device lacks, and what to
// do where something can be done; a library's own words only as a quoted
// detail after it. No full stop at the end; empty when nothing is known.
std::string SzczegolBledu();

// The same as one line: "Powód: plik jest pusty."; empty when nothing is known.
std::string PowodNieotwarcia();

namespace audiere {

// The parts of the account of a device that did not open that OpenAL Soft
// gives, each naming it: "OpenAL Soft: ..." (PipeWire's are its output's).
std::string openalNoDevice(const char *alsoftDrivers);
std::string openalNoContext(const std::string &words);
std::string openalNoLoopback(int rate);

} // namespace audiere
