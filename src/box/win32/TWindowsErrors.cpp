#include "box/win32/TWindowsErrors.h"

#include <windows.h>

std::uint32_t TWindowsErrors::LastError() const { return GetLastError(); }

std::string TWindowsErrors::MessageText(std::uint32_t code) const {
    char buffer[1024];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, sizeof buffer, nullptr);
    return std::string(buffer, length);
}
