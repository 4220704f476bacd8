#pragma once
// What the installers' tests look at on the machine: where the program is installed, the
// running monitor, and whole files.
#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "WaitUntil.h"
#include "common/win32/Text.h"
#include "crm/Mailbox.h"

inline constexpr const wchar_t* kMainWindowClass = L"TfrmArdwen";
inline const std::wstring kProduct = GbkToWide("ZarvelCRM来电监视");

inline std::filesystem::path SystemFolder(int folder) {
    wchar_t path[MAX_PATH];
    if (SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
    return path;
}

inline std::filesystem::path InstallFolder() { return SystemFolder(CSIDL_PROGRAM_FILES) / L"Zarvel"; }
inline std::filesystem::path InstalledProgram() { return InstallFolder() / L"CallMonitor.exe"; }

inline std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "(none)";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteWholeFile(const std::filesystem::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
}

// The process of the monitor whose main window is open, wherever it was started from.
inline std::optional<DWORD> MonitorProcessId() {
    HWND window = FindWindowW(kMainWindowClass, nullptr);
    if (window == nullptr) return std::nullopt;
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    return id;
}

// A monitor has started: its main window is there and its mailbox is open.
inline bool MonitorReady() {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, kCrmMailboxName);
    if (mapping != nullptr) CloseHandle(mapping);
    return mapping != nullptr && MonitorProcessId().has_value();
}

// Closes every monitor of this prefix as its exit command does, and waits for each to end.
inline bool CloseEveryMonitor() {
    while (const std::optional<DWORD> id = MonitorProcessId()) {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, *id);
        PostMessageW(FindWindowW(kMainWindowClass, nullptr), WM_CLOSE, 0, 0);
        const bool ended = process != nullptr && WaitForSingleObject(process, kPatience) == WAIT_OBJECT_0;
        if (process != nullptr) CloseHandle(process);
        if (!ended) return false;
    }
    return true;
}
