#pragma once
// The value that registers CallMonitor.exe to start at log-on, as the tests read and remove it.
#include <windows.h>

#include <optional>
#include <string>

#include "common/win32/Text.h"

inline constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline const std::wstring kAutostartName = GbkToWide("ZarvelCRM来电监视程序");

inline std::optional<std::wstring> AutostartValue(HKEY root) {
    wchar_t data[1024] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(root, kRunKey, kAutostartName.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

inline void DeleteAutostartValue(HKEY root) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, kAutostartName.c_str());
    RegCloseKey(key);
}
