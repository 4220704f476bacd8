#pragma once
// The command line that starts the program at log-on. Windows splits an unquoted command at
// its first space and tries each shorter path as a program first ("C:\Program.exe" for
// "C:\Program Files (x86)\..."), so the path is always quoted. Older versions and other
// writers left the quotes out: such a value names the same program and counts as its own.
// Works on narrow (code page 936) and wide paths alike.
#include <string>

template <class Char>
std::basic_string<Char> AutostartCommand(const std::basic_string<Char>& programPath) {
    const Char quote = static_cast<Char>('"');
    return quote + programPath + quote;
}

// True when the value starts this program: the quoted path, or the same path without quotes.
// Anything else (arguments, another program, a path that only begins like this one) is not
// the program's own.
template <class Char>
bool IsOwnAutostartValue(const std::basic_string<Char>& value, const std::basic_string<Char>& programPath) {
    return !programPath.empty() && (value == AutostartCommand(programPath) || value == programPath);
}
