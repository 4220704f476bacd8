#pragma once
// How the program tells of a failed Windows call, in one shape wherever it throws or logs one:
// "operation: [code] text", the code in decimal as Windows' error lists give it, the text the
// system's own for that code, without the line break that ends it:
//   "CreateFileMappingA: [5] Access is denied."
#include <windows.h>

#include <string>
#include <string_view>

#include "common/Exception.h"

// The system's message text for an error code, in code page 936 as the system gives it
// (line break included); empty for a code the system has no text for.
std::string SystemMessageText(DWORD code);

// The shape itself, from the system's text for the code.
std::string FailedCallText(std::string_view operation, DWORD code, std::string_view systemText);
// The shape with the system's text; by default for the calling thread's last error, so call
// it right after the call that failed.
std::string FailedCallText(std::string_view operation, DWORD code = GetLastError());

// A failed Windows call as an exception. Its message is the failed call's text, or a text
// that a person is shown instead where that text is fixed; Call() always tells the call.
class TWindowsError : public Exception {
public:
    explicit TWindowsError(std::string_view operation, DWORD code = GetLastError());
    TWindowsError(const std::string& shown, std::string_view operation, DWORD code = GetLastError());

    const std::string& Call() const { return FCall; }
    DWORD Code() const { return FCode; }

private:
    std::string FCall;
    DWORD FCode;
};
