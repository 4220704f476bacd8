#pragma once
// What the program is asked for on its command line. Started with nothing (as at log-on) it
// runs as the monitor; "/dial NUMBER", "tel:NUMBER" or "callto:NUMBER" (as Windows starts it
// for a clicked link) ask for a number to be dialled; "/verbose" asks for a fuller log.
// Switches and schemes are read without regard to case; anything else is ignored.
#include <optional>
#include <string>
#include <vector>

struct TCommandLine {
    // The number as written, not yet cleaned (DialNumber.h); empty after a "/dial" that ends
    // the line.
    std::optional<std::string> DialNumber;
    bool Verbose = false;
};

// arguments: the words after the program's name, in code page 936. The first request to
// dial counts.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);
