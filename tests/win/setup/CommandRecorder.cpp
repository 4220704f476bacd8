// Stands in for a system program that the setup program runs (icacls.exe): appends its own
// command line, as UTF-8, to the file that CALLMONITOR_RECORD_FILE names and ends with the
// exit code that CALLMONITOR_RECORD_EXIT gives (0 without it). Under Wine, which keeps no
// access-control lists, this shows exactly which rights the setup program asks for.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main() {
    wchar_t file[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"CALLMONITOR_RECORD_FILE", file, MAX_PATH) == 0) return 1;
    const wchar_t* line = GetCommandLineW();
    const int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8.data(), size, nullptr, nullptr);
    utf8.resize(utf8.size() - 1);  // the terminating zero
    std::ofstream(file, std::ios::binary | std::ios::app) << utf8 << "\n";
    wchar_t exitCode[16] = {};
    if (GetEnvironmentVariableW(L"CALLMONITOR_RECORD_EXIT", exitCode, 16) == 0) return 0;
    return static_cast<int>(std::wcstol(exitCode, nullptr, 10));
}
