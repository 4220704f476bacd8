#pragma once
// Copies of the built CallMonitor.exe, each alone in a new folder of the temporary
// directory (or in a folder of a given name inside it), so that a test's settings files lie
// beside its own copy; the folders go with the object.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ChildProcess.h"

class TProgramCopies {
public:
    TProgramCopies() = default;
    TProgramCopies(const TProgramCopies&) = delete;
    TProgramCopies& operator=(const TProgramCopies&) = delete;
    ~TProgramCopies() {
        std::error_code ignored;
        for (const auto& folder : FFolders) {
            SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
            for (const auto& file : std::filesystem::directory_iterator(folder, ignored))
                SetFileAttributesW(file.path().c_str(), FILE_ATTRIBUTE_NORMAL);
            std::filesystem::remove_all(folder, ignored);
        }
    }

    // The path of a new copy of program, in a folder named folderName when one is given.
    std::filesystem::path Copy(const std::wstring& program, const std::wstring& folderName = {}) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        const std::filesystem::path folder =
            std::filesystem::path(temp) /
            ("callmonitor-settings-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(FFolders.size()));
        std::filesystem::remove_all(folder);
        FFolders.push_back(folder);
        const std::filesystem::path home = folderName.empty() ? folder : folder / folderName;
        std::filesystem::create_directories(home);
        const std::filesystem::path copy = home / "CallMonitor.exe";
        std::filesystem::copy_file(program, copy);
        return copy;
    }

private:
    std::vector<std::filesystem::path> FFolders;
};

inline void WriteWholeFile(const std::filesystem::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
}

// The file's bytes, or "(none)" when there is no such file.
inline std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "(none)";
    return std::string(std::istreambuf_iterator<char>(in), {});
}
