#include "settings/win32/TWinSettings.h"

#include <windows.h>
// after windows.h
#include <shlobj.h>

#include <optional>
#include <vector>

#include "common/win32/Handles.h"
#include "common/win32/Text.h"
#include "settings/AutostartCommand.h"
#include "settings/ProfileRules.h"

namespace {
constexpr DWORD kMaxValueBytes = 2048;  // 2047 bytes and the terminating zero
constexpr DWORD kMaxPath = 32768;

bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

// The wide text in the system's ANSI code page, or nothing when a character has no place
// in it (the system would put '?' or a look-alike instead).
std::optional<std::string> ToAnsiExactly(const std::wstring& wide) {
    if (GetACP() == CP_UTF8) return WideToUtf8(wide);
    BOOL lossy = FALSE;
    const int length = static_cast<int>(wide.size());
    const int size =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, nullptr, &lossy);
    if (lossy || size <= 0) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, text.data(), size, nullptr, &lossy);
    return text;
}

std::wstring WideProgramPath() {
    std::vector<wchar_t> wide(kMaxPath);
    const DWORD length = GetModuleFileNameW(nullptr, wide.data(), kMaxPath);
    return std::wstring(wide.data(), length < kMaxPath ? length : 0);
}

HKEY RootKey(TRegistryRoot root) {
    return root == TRegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::wstring ShortPath(const std::wstring& path) {
    std::vector<wchar_t> buffer(kMaxPath);
    const DWORD length = GetShortPathNameW(path.c_str(), buffer.data(), kMaxPath);
    if (length == 0 || length >= kMaxPath) return path;
    return std::wstring(buffer.data(), length);
}

// The path as the ANSI calls can reach it: itself, or its short form (plain letters, digits
// and '~') where it holds characters that the ANSI code page cannot spell.
std::optional<std::string> AnsiPath(const std::wstring& path) {
    if (std::optional<std::string> exact = ToAnsiExactly(path)) return exact;
    return ToAnsiExactly(ShortPath(path));
}

// A folder of the user's that the system names (CSIDL_...), empty when it names none.
std::string UserFolder(int folder) {
    wchar_t path[MAX_PATH];
    if (SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
    return AnsiPath(path).value_or(std::string());
}

// An open registry key for writing values.
class TRegistryKey {
public:
    TRegistryKey(HKEY root, const std::wstring& path) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                            nullptr) == ERROR_SUCCESS)
            FKey.Reset(key);
    }

    bool SetText(const std::wstring& name, const std::wstring& data) {
        if (!FKey) return false;
        const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));  // with the terminating zero
        return RegSetValueExW(FKey.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                              bytes) == ERROR_SUCCESS;
    }

private:
    TRegistryKeyHandle FKey;
};
}  // namespace

// The ANSI calls can reach only a path that the ANSI code page can spell, or its short form.
// Where the volume keeps no short names, the system's ANSI path is returned as it is, and
// the files it names cannot be written: a visible failure.
std::string TWinSettings::ExecutablePath() const {
    if (std::optional<std::string> path = AnsiPath(WideProgramPath())) return *path;

    std::vector<char> ansi(kMaxPath);
    const DWORD ansiLength = GetModuleFileNameA(nullptr, ansi.data(), kMaxPath);
    return std::string(ansi.data(), ansiLength < kMaxPath ? ansiLength : 0);
}

std::string TWinSettings::ExecutableDirectory() const { return SettingsDirectory(ExecutablePath(), &IsAnsiLeadByte); }

// A folder that the ANSI calls cannot reach is not named at all, so that nothing is read from
// or written to some other folder whose name the system's '?' makes up.
std::string TWinSettings::UserDataDirectory() const { return UserFolder(CSIDL_APPDATA); }

std::string TWinSettings::LocalDataDirectory() const { return UserFolder(CSIDL_LOCAL_APPDATA); }

bool TWinSettings::MakeDirectory(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool TWinSettings::FileExists(const std::string& path) const {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string TWinSettings::ReadProfileText(const std::string& file, const std::string& section, const std::string& key,
                                          const std::string& fallback) const {
    std::vector<char> value(kMaxValueBytes);
    const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), value.data(),
                                                  kMaxValueBytes, file.c_str());
    return std::string(value.data(), length);
}

bool TWinSettings::WriteProfileText(const std::string& file, const std::string& section, const std::string& key,
                                    const std::string& value) {
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != FALSE;
}

// The value's name is shown by the system's start-up lists and the value starts the program:
// both go in through the wide call, the path as the system names the program, so that
// neither is bound to what the ANSI code page can spell.
bool TWinSettings::SetProgramPathValue(TRegistryRoot root, const std::string& key, const std::string& name) {
    TRegistryKey opened(RootKey(root), GbkToWide(key));
    return opened.SetText(GbkToWide(name), AutostartCommand(WideProgramPath()));
}

// RegQueryValueExW, not RegGetValueW, which Windows XP lacks: the data need not end in a
// zero, so the text is cut at the first one within the size read.
bool TWinSettings::HoldsProgramPathValue(TRegistryRoot root, const std::string& key, const std::string& name) const {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(RootKey(root), GbkToWide(key).c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    std::vector<wchar_t> data(kMaxPath + 3, L'\0');  // a quoted path, its zero and one more
    DWORD type = 0;
    auto size = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
    const LONG result =
        RegQueryValueExW(opened, GbkToWide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    RegCloseKey(opened);
    if (result != ERROR_SUCCESS || type != REG_SZ) return false;
    return IsOwnAutostartValue(std::wstring(data.data()), WideProgramPath());
}
