#pragma once
// The places outside a program's folder where CallMonitor.exe looks for a person's settings
// for this user: its own folder under the user's application data, and the copies that
// Windows' file virtualisation keeps under the local application data. Both are removed
// when the object is made and when it goes, so that no copy outlives a test and is read by
// the next start of the program in the same Wine prefix.
#include <windows.h>
// after windows.h
#include <shlobj.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class TUserSettings {
public:
    TUserSettings()
        : FUserFolder(Folder(CSIDL_APPDATA) / "CallMonitor"),
          FVirtualStore(Folder(CSIDL_LOCAL_APPDATA) / "VirtualStore") {
        Remove();
    }
    ~TUserSettings() { Remove(); }
    TUserSettings(const TUserSettings&) = delete;
    TUserSettings& operator=(const TUserSettings&) = delete;

    // The user's own copy of a settings file.
    std::filesystem::path UserCopy(const char* file) const { return FUserFolder / file; }
    std::filesystem::path UserFolder() const { return FUserFolder; }
    // Where file virtualisation keeps this user's copy of a file in a protected folder: its
    // path without the drive, under VirtualStore.
    std::filesystem::path VirtualCopy(const std::filesystem::path& file) const {
        return FVirtualStore / file.relative_path();
    }

private:
    static std::filesystem::path Folder(int which) {
        wchar_t path[MAX_PATH] = L"";
        if (SHGetFolderPathW(nullptr, which, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK || path[0] == 0)
            throw std::runtime_error("the system names no application data folder");
        return path;
    }
    void Remove() const {
        std::error_code ignored;
        std::filesystem::remove_all(FUserFolder, ignored);
        std::filesystem::remove_all(FVirtualStore, ignored);  // only these tests put anything there
    }

    std::filesystem::path FUserFolder;
    std::filesystem::path FVirtualStore;
};
