/*
 * Keeps named text files in one folder and reports trouble as text, where an empty string means
 * success. Names and texts come in as GBK: PathOf turns a name into a wide path under FFolder, and
 * Append turns the text into UTF-8. Failure builds its message from the step that failed, the path
 * and the Windows error code. No file stays open between calls, so FFolder is the only state.
 */
#include "records/win32/TWinTextFileStore.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <utility>

#include "box/win32/TWindowsErrors.h"
#include "common/win32/Handles.h"
#include "common/win32/Text.h"

namespace {
constexpr const wchar_t* kFolderName = L"CallMonitor";
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
}  // namespace

TWinTextFileStore::TWinTextFileStore(std::wstring folder) : FFolder(std::move(folder)) {}

std::wstring TWinTextFileStore::ProgramDataFolder() {
    wchar_t path[MAX_PATH];
    // CSIDL_FLAG_CREATE makes the system's folder when it is missing; the program's own folder
    // below it is left to Append.
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return {};
    return std::wstring(path) + L"\\" + kFolderName;
}

std::wstring TWinTextFileStore::PathOf(const std::string& name) const { return FFolder + L"\\" + GbkToWide(name); }

std::string TWinTextFileStore::Failure(const char* what, const std::string& name, unsigned long error) const {
    // The system's text usually ends in a line break, which the loop strips. The cast to unsigned
    // matters: as signed chars the GBK bytes from 0x80 up would be negative and be stripped too.
    std::string message = TWindowsErrors().MessageText(error);
    while (!message.empty() && static_cast<unsigned char>(message.back()) <= ' ') message.pop_back();
    return std::string(what) + WideToGbk(PathOf(name)) + "：" + message;
}

TStoredSize TWinTextFileStore::Size(const std::string& name) {
    if (FFolder.empty()) return {"找不到本地应用数据文件夹，无法写入" + name, {}};
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(PathOf(name).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        // A file that does not exist yet is no failure, so no message is returned for it.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        return {Failure("无法读取", name, error), {}};
    }
    // The cast comes before the shift because the high half has only 32 bits: high 1 and low 5
    // give 4294967301.
    return {{}, (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow};
}

std::uint64_t TWinTextFileStore::StoredSize(const std::string& text) const { return GbkToUtf8(text).size(); }

// Other programs may read, write, rename and delete the file while it is open for this one
// write; a file that was empty gets the byte order mark first.
std::string TWinTextFileStore::Append(const std::string& name, const std::string& text) {
    if (FFolder.empty()) return "找不到本地应用数据文件夹，无法写入" + name;
    if (!CreateDirectoryW(FFolder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return Failure("无法建立文件夹，无法写入", name, GetLastError());
    // With append access alone, the write lands at the end of the file, also when another program
    // has added to it meanwhile.
    const THandle file(CreateFileW(PathOf(name).c_str(), FILE_APPEND_DATA,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return Failure("无法写入", name, GetLastError());
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) return Failure("无法写入", name, GetLastError());
    const std::string bytes = (size.QuadPart == 0 ? std::string(kByteOrderMark) : std::string()) + GbkToUtf8(text);
    DWORD written = 0;
    if (!WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return Failure("无法写入", name, GetLastError());
    // A short write that reports success leaves no error code of its own, so a full disk is given
    // as the reason.
    if (written != bytes.size()) return Failure("无法写入", name, ERROR_DISK_FULL);
    return {};
}

std::string TWinTextFileStore::Replace(const std::string& from, const std::string& to) {
    if (MoveFileExW(PathOf(from).c_str(), PathOf(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    return Failure("无法改名", from, GetLastError());
}

// The program for .csv may be a shell extension that wants COM on this thread.
std::string TWinTextFileStore::Open(const std::string& name) {
    const std::wstring path = PathOf(name);
    // This fails when the thread already runs COM in another mode; the open is tried all the same,
    // and only a successful call is paired with CoUninitialize.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_FLAG_NO_UI;
    execute.lpVerb = L"open";
    execute.lpFile = path.c_str();
    execute.nShow = SW_SHOWNORMAL;
    const bool opened = ShellExecuteExW(&execute);
    // Taken before CoUninitialize, which may overwrite the thread's last error.
    const DWORD error = GetLastError();
    if (SUCCEEDED(com)) CoUninitialize();
    return opened ? std::string() : Failure("无法打开通话记录", name, error);
}
