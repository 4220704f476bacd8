#pragma once
// The value that registers CallMonitor.exe to start at log-on, as the tests read and remove it.
#include <windows.h>

#include <optional>
#include <string>

#include "ChildProcess.h"
#include "common/win32/Text.h"

inline constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline const std::wstring kAutostartName = GbkToWide("ZarvelCRM来电监视程序");

// The Run key as the program under test sees it: on 64-bit Windows a 32-bit program's
// HKEY_LOCAL_MACHINE\SOFTWARE is the 32-bit view (WOW6432Node), whose Run key Windows starts
// at log-on as well. The test programs themselves may be 64-bit.
inline REGSAM RunKeyView() {
    DWORD type = SCS_64BIT_BINARY;
    GetBinaryTypeW(BuiltProgram(CALLMONITOR_EXE).c_str(), &type);
    return type == SCS_32BIT_BINARY ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

// The command that starts a program at log-on: its path in quotes, so that no space splits it.
inline std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

inline std::optional<std::wstring> AutostartValue(HKEY root) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kRunKey, 0, KEY_QUERY_VALUE | RunKeyView(), &key) != ERROR_SUCCESS) return std::nullopt;
    wchar_t data[1024] = {};
    DWORD size = sizeof data;
    const LONG result = RegGetValueW(key, nullptr, kAutostartName.c_str(), RRF_RT_REG_SZ, nullptr, data, &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return std::nullopt;
    return std::wstring(data);
}

inline void DeleteAutostartValue(HKEY root) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kRunKey, 0, KEY_SET_VALUE | RunKeyView(), &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, kAutostartName.c_str());
    RegCloseKey(key);
}

// Sets the value as another writer (an older version, the setup program) left it.
inline bool SetAutostartValue(HKEY root, const std::wstring& data) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, kRunKey, 0, nullptr, 0, KEY_SET_VALUE | RunKeyView(), nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG result =
        RegSetValueExW(key, kAutostartName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}
