#pragma once
// A Windows program that a test or benchmark starts, with its standard input on NUL and
// its output and error on NUL or a pipe read here, so that it never holds the caller's own
// output. The destructor stops it.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// A program built here, by its path in the build tree (Wine maps / to drive Z:). When
// CALLMONITOR_PROGRAMS_FROM names another build tree of the same sources (the 32-bit one, for
// the tests of the shipped programs), the program of that tree at the same place stands in.
std::wstring BuiltProgram(const char* unixPath);

class TChildProcess {
public:
    // captureErrors puts the standard error into the same pipe as the output.
    TChildProcess(const std::wstring& program, const std::vector<std::wstring>& arguments, bool captureOutput = false,
                  bool captureErrors = false);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // True when the program has ended within timeoutMs.
    bool Wait(DWORD timeoutMs);
    DWORD ExitCode() const;
    DWORD Id() const { return FInfo.dwProcessId; }

    // Output read so far plus what arrives within timeoutMs, up to and without the next LF.
    std::optional<std::string> ReadLine(DWORD timeoutMs);
    // All output until the program ends, or until timeoutMs has passed.
    std::string ReadToEnd(DWORD timeoutMs);

    // The program's top-level windows of a window class.
    std::vector<HWND> Windows(const wchar_t* windowClass) const;

    // WM_CLOSE to its windows of mainWindowClass, a wait, then termination if still alive.
    void Stop(const wchar_t* mainWindowClass = nullptr);

private:
    bool ReadAvailable();

    PROCESS_INFORMATION FInfo{};
    HANDLE FOutput = nullptr;
    std::string FBuffer;
};

// Runs a program to its end and returns its exit code and output.
struct TRunResult {
    DWORD ExitCode;
    std::string Output;
};
TRunResult RunProgram(const std::wstring& program, const std::vector<std::wstring>& arguments, DWORD timeoutMs = 30000,
                      bool withErrors = false);
