/*
 * Starts a child process with redirected standard handles, collects what it writes and ends it
 * when its object goes away. The constructor quotes the command line, sets up NUL or a pipe, and
 * launches; captured bytes then flow from the pipe through ReadAvailable into FBuffer, from which
 * ReadLine and ReadToEnd take them. Reading polls against a deadline, so a silent child cannot
 * block the caller. RunProgram chains these steps for a program that runs to its end.
 */
#include "ChildProcess.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "ProcessWindows.h"
#include "common/win32/TickCount64.h"

namespace {
// Quotes one argument so that the usual Windows argument parsing gives it back unchanged. An empty
// one becomes "" because it would otherwise vanish from the command line.
std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special just before a quote: two backslashes and a quote become five
        // backslashes and the quote, while two before a letter stay two.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows, so trailing backslashes are doubled or they would escape it.
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// Wine answers ERROR_INTERNAL_ERROR when the new process's Unix side ended before it reached
// the Wine server (exit code 0 and no start-up done): seen once in a stress run under load,
// never on an idle machine. None of the program ran then, so starting it again is safe; every
// other error fails at once.
constexpr int kStartAttempts = 3;

HANDLE OpenNul(DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}
}  // namespace

std::wstring BuiltProgram(const char* unixPath) {
    std::string built = unixPath;
    const std::string tree = CALLMONITOR_BUILD_TREE "/";
    const char* other = std::getenv("CALLMONITOR_PROGRAMS_FROM");
    // The tree name ends in a slash here, so a sibling directory whose name merely begins the same
    // does not match.
    if (other != nullptr && *other != '\0' && built.rfind(tree, 0) == 0)
        built = std::string(other) + "/" + built.substr(tree.size());
    std::wstring path = L"Z:";
    for (const char c : built) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path;
}

TChildProcess::TChildProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                             bool captureOutput, bool captureErrors) {
    std::wstring commandLine = Quoted(program);
    for (const std::wstring& argument : arguments) commandLine += L" " + Quoted(argument);

    HANDLE input = OpenNul(GENERIC_READ);
    HANDLE output = nullptr;
    HANDLE errors = nullptr;
    if (captureOutput) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&FOutput, &output, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
        // CreatePipe made both ends inheritable; the child should get the write end alone.
        SetHandleInformation(FOutput, HANDLE_FLAG_INHERIT, 0);
    } else {
        output = OpenNul(GENERIC_WRITE);
    }
    // A duplicate, not the same handle twice, so that output and errors can each be closed below.
    if (captureOutput && captureErrors)
        DuplicateHandle(GetCurrentProcess(), output, GetCurrentProcess(), &errors, 0, TRUE, DUPLICATE_SAME_ACCESS);
    else errors = OpenNul(GENERIC_WRITE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        // CreateProcessW may write into the command line, hence the mutable buffer. Handle
        // inheritance must be on for the standard handles to reach the child.
        if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                           &FInfo)) {
            error = ERROR_SUCCESS;
            break;
        }
        // Saved before ReadAvailable, whose own calls may change the last error.
        error = GetLastError();
        // What a failed start wrote (Wine's loader may say why) is no output of the program's.
        if (FOutput != nullptr) ReadAvailable();
        // Leaves before the clear on the last attempt, so that the exception can quote what was
        // written.
        if (error != ERROR_INTERNAL_ERROR || attempt + 1 == kStartAttempts) break;
        FBuffer.clear();
    }
    CloseHandle(input);
    // While this process held a write end, the pipe would not report its end and ReadToEnd would
    // run to its deadline.
    CloseHandle(output);
    CloseHandle(errors);
    if (error != ERROR_SUCCESS) {
        // The destructor does not run when the constructor throws.
        if (FOutput != nullptr) CloseHandle(FOutput);
        throw std::runtime_error("CreateProcess failed: " + std::to_string(error) +
                                 (FBuffer.empty() ? "" : " (it said: " + FBuffer + ")"));
    }
}

TChildProcess::~TChildProcess() {
    Stop();
    CloseHandle(FInfo.hThread);
    CloseHandle(FInfo.hProcess);
    if (FOutput != nullptr) CloseHandle(FOutput);
}

bool TChildProcess::Wait(DWORD timeoutMs) { return WaitForSingleObject(FInfo.hProcess, timeoutMs) == WAIT_OBJECT_0; }

DWORD TChildProcess::ExitCode() const {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(FInfo.hProcess, &code);
    return code;
}

// Moves what is waiting into FBuffer without blocking, which is why it peeks first. True with
// nothing added means the pipe is still open; false means it has ended or failed.
bool TChildProcess::ReadAvailable() {
    DWORD available = 0;
    if (!PeekNamedPipe(FOutput, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) return true;
    std::string chunk(available, '\0');
    DWORD read = 0;
    if (!ReadFile(FOutput, chunk.data(), available, &read, nullptr)) return false;
    FBuffer.append(chunk, 0, read);
    return true;
}

// Reads before it checks the deadline, so a timeout of 0 still takes one look. Without an LF the
// partial line stays in FBuffer for the next call.
std::optional<std::string> TChildProcess::ReadLine(DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        const bool open = ReadAvailable();
        if (const std::size_t end = FBuffer.find('\n'); end != std::string::npos) {
            std::string line = FBuffer.substr(0, end);
            FBuffer.erase(0, end + 1);
            return line;
        }
        if (!open || GetTickCount64() >= deadline) return std::nullopt;
        Sleep(10);
    }
}

std::string TChildProcess::ReadToEnd(DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (ReadAvailable() && GetTickCount64() < deadline) Sleep(5);
    return std::exchange(FBuffer, {});
}

std::vector<HWND> TChildProcess::Windows(const wchar_t* windowClass) const {
    return TopLevelWindows(FInfo.dwProcessId, windowClass);
}

void TChildProcess::Stop(const wchar_t* mainWindowClass) {
    if (Wait(0)) return;
    if (mainWindowClass != nullptr) {
        for (HWND window : Windows(mainWindowClass)) PostMessageW(window, WM_CLOSE, 0, 0);
        if (Wait(10000)) return;
    }
    // Termination is asynchronous, so the wait below lets the process really end.
    TerminateProcess(FInfo.hProcess, 1);
    Wait(10000);
}

TRunResult RunProgram(const std::wstring& program, const std::vector<std::wstring>& arguments, DWORD timeoutMs,
                      bool withErrors) {
    TChildProcess child(program, arguments, true, withErrors);
    // Drained before the wait, since a child blocked on a full pipe would not end. Each step has
    // its own timeout; if both expire, the exit code is STILL_ACTIVE and the destructor terminates
    // the child.
    std::string output = child.ReadToEnd(timeoutMs);
    child.Wait(timeoutMs);
    return {child.ExitCode(), std::move(output)};
}
