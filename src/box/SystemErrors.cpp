/*
 * Turns a failed device call into one line of text; code 31 ends it as "(1F)".
 */
#include "box/SystemErrors.h"

#include <cstdio>

std::string FormatDeviceError(const char* operation, const ISystemErrors& errors, std::uint32_t code) {
    std::string message = errors.MessageText(code);
    while (!message.empty()) {
        // Unsigned, so bytes above 127 don't count as blanks.
        const auto last = static_cast<unsigned char>(message.back());
        if (last > ' ' && last != '.') break;
        message.pop_back();
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(code));
    return std::string(operation) + ": " + message + " (" + hex + ")";
}
