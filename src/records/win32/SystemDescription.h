#pragma once
// What a support person needs to know of the machine and the program, for the diagnostic log,
// and the local time the journal and the log show.
#include <string>

#include "records/LocalTime.h"

TLocalTime WindowsLocalTime();
// "Windows 10.0.19045，64位系统" (the real version, whatever the program's manifest says).
std::string WindowsVersionText();
// The program file's version from its version resource, "1.0.0.0"; empty when it has none.
std::string ProgramVersionText();
