// Why a system call failed, in Polish, for every screen and tool that says so.
#pragma once

#include <string>

// Why a file could not be read or written, from its errno or one of the
// codes of sys/files.h: "brak miejsca na dysku". The one table of them.
std::string OpisBledu(int errnum);
// The same as one Polish line: "Powód: brak miejsca na dysku."
std::string PowodBledu(int errnum);
