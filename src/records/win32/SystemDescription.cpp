/*
 * Asks Windows for the local time, the system's version and the program's own version. Neither
 * version text reports an error: the system's falls back to a fixed wording, the program's to an
 * empty string.
 */
#include "records/win32/SystemDescription.h"

#include <windows.h>

#include <cstdio>
#include <vector>

TLocalTime WindowsLocalTime() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

// GetVersionEx answers what the manifest declares; ntdll's RtlGetVersion the system itself.
std::string WindowsVersionText() {
    OSVERSIONINFOEXW version{};
    // RtlGetVersion tells from this size which structure it is given, so it must be set before the
    // call.
    version.dwOSVersionInfoSize = sizeof version;
    using TRtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    const auto rtlGetVersion = reinterpret_cast<TRtlGetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    if (rtlGetVersion == nullptr || rtlGetVersion(&version) != 0) return "Windows（版本未知）";
    BOOL wow64 = FALSE;
    using TIsWow64Process = BOOL(WINAPI*)(HANDLE, BOOL*);
    const auto isWow64Process = reinterpret_cast<TIsWow64Process>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
    // Without this export wow64 stays FALSE, and a 32-bit build then names the system 32-bit.
    if (isWow64Process != nullptr) isWow64Process(GetCurrentProcess(), &wow64);
    char text[96];
    // A 64-bit build runs only on 64-bit Windows, so the pointer size settles it; a 32-bit build
    // depends on wow64.
    std::snprintf(text, sizeof text, "Windows %lu.%lu.%lu Service Pack %u，%s",
                  static_cast<unsigned long>(version.dwMajorVersion),
                  static_cast<unsigned long>(version.dwMinorVersion), static_cast<unsigned long>(version.dwBuildNumber),
                  static_cast<unsigned>(version.wServicePackMajor),
                  wow64 || sizeof(void*) == 8 ? "64位系统" : "32位系统");
    return text;
}

std::string ProgramVersionText() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length equal to the buffer size means that the path was cut off, so it is not used.
    if (length == 0 || length >= MAX_PATH) return {};
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return {};
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    // On success fixed points into data, so data has to live until the text is formatted.
    if (!GetFileVersionInfoW(path, 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || fixedSize < sizeof *fixed)
        return {};
    char text[48];
    // Each DWORD holds two 16-bit parts, the high one first: 0x00010002 and 0x00030004 give
    // 1.2.3.4.
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)),
                  static_cast<unsigned>(LOWORD(fixed->dwFileVersionLS)));
    return text;
}
