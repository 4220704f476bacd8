/*
 * Converts text between byte code pages and UTF-16. ToWide and FromWide do the work, and the
 * exported functions pick the code pages, chaining both steps when neither side is UTF-16. No
 * state is kept between calls.
 */
#include "common/win32/Text.h"

#include <windows.h>
#include <shellapi.h>

#include "common/win32/Handles.h"

namespace {
constexpr UINT kGbk = 936;

std::wstring ToWide(UINT codePage, std::string_view text) {
    // The Windows call rejects a length of 0, so empty text must not reach it.
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    // Measures only. The explicit length leaves out a terminating NUL: two GBK bytes of one
    // Chinese character give 1.
    const int wideLength = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), wideLength);
    return wide;
}

std::string FromWide(UINT codePage, std::wstring_view wide) {
    if (wide.empty()) return {};
    const int length = static_cast<int>(wide.size());
    // A character the target page lacks becomes a similar or default one without an error, so
    // conversion to code page 936 can lose text.
    const int byteLength = WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(byteLength), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), length, text.data(), byteLength, nullptr, nullptr);
    return text;
}
}  // namespace

std::wstring GbkToWide(std::string_view gbk) { return ToWide(kGbk, gbk); }
std::string WideToGbk(std::wstring_view wide) { return FromWide(kGbk, wide); }
std::string WideToUtf8(std::wstring_view wide) { return FromWide(CP_UTF8, wide); }
std::string GbkToUtf8(std::string_view gbk) { return WideToUtf8(GbkToWide(gbk)); }
std::string Utf8ToGbk(std::string_view utf8) { return WideToGbk(ToWide(CP_UTF8, utf8)); }
std::wstring AnsiToWide(std::string_view ansi) { return ToWide(CP_ACP, ansi); }

std::vector<std::string> CommandLineAsGbk() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const TLocalMemory owned(arguments);
    std::vector<std::string> words;
    // When the split fails the result is empty, without even the program's name.
    for (int i = 0; arguments != nullptr && i < count; ++i) words.push_back(WideToGbk(arguments[i]));
    return words;
}
