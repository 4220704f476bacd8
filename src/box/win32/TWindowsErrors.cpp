/*
 * Forwards to the system, so LastError must be called before another system call on the thread
 * replaces the code.
 */
#include "box/win32/TWindowsErrors.h"

#include "common/win32/WindowsError.h"

std::uint32_t TWindowsErrors::LastError() const { return GetLastError(); }

std::string TWindowsErrors::MessageText(std::uint32_t code) const { return SystemMessageText(code); }
