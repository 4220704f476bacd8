/*
 * Turns a Windows error code into one line of text and into an exception carrying it; the code
 * travels by value, so Windows calls made while the text is built cannot change which error is
 * reported.
 */
#include "common/win32/WindowsError.h"

#include "common/win32/Text.h"

std::string SystemMessageText(DWORD code) {
    wchar_t text[512];
    // Marks such as %1 stay in the text, since no arguments are passed for them. On failure length
    // is 0 and the result is empty.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, static_cast<DWORD>(std::size(text)), nullptr);
    return WideToGbk(std::wstring_view(text, length));
}

std::string FailedCallText(std::string_view operation, DWORD code, std::string_view systemText) {
    // Trimmed before the emptiness test below, so a text of line breaks alone counts as unknown.
    while (!systemText.empty() && (systemText.back() == '\r' || systemText.back() == '\n' || systemText.back() == ' '))
        systemText.remove_suffix(1);
    // A call that fails without setting an error leaves 0, whose text would say it succeeded.
    if (code == ERROR_SUCCESS) systemText = "no error code given";
    else if (systemText.empty()) systemText = "unknown error";
    std::string text(operation);
    text += ": [" + std::to_string(code) + "] ";
    text += systemText;
    return text;
}

std::string FailedCallText(std::string_view operation, DWORD code) {
    return FailedCallText(operation, code, SystemMessageText(code));
}

TWindowsError::TWindowsError(std::string_view operation, DWORD code)
    : TWindowsError(FailedCallText(operation, code), operation, code) {}

TWindowsError::TWindowsError(const std::string& shown, std::string_view operation, DWORD code)
    : Exception(shown), FCall(FailedCallText(operation, code)), FCode(code) {}
