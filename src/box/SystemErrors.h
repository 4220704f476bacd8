#pragma once
// Port to the system's error codes and their message texts (GetLastError, FormatMessage).
#include <cstdint>
#include <string>

class ISystemErrors {
public:
    virtual ~ISystemErrors() = default;
    // The calling thread's last error code.
    virtual std::uint32_t LastError() const = 0;
    // The system's message text for a code, code page 936, as the system gives it.
    virtual std::string MessageText(std::uint32_t code) const = 0;
};

// "<operation>: <message> (<CODE>)": the message without its trailing blanks, control
// bytes and full stops, the code in upper-case hex without leading zeros.
std::string FormatDeviceError(const char* operation, const ISystemErrors& errors, std::uint32_t code);
