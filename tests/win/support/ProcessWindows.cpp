/*
 * Finds top-level windows by process, class, visibility and caption, and reads the text of message
 * boxes. Each list comes from one EnumWindows pass whose callback fills a search record on the
 * caller's stack. The waits take a new list of visible windows each round and end early only when
 * exactly one window matches.
 */
#include "ProcessWindows.h"

namespace {
struct TWindowSearch {
    DWORD Process;  // 0: any process
    const wchar_t* Class;
    bool VisibleOnly;
    std::vector<HWND> Found;
};

BOOL CALLBACK NoteWindow(HWND window, LPARAM lParam) {
    // The pointer stays good because EnumWindows makes its callbacks before it returns to
    // Windows().
    auto& search = *reinterpret_cast<TWindowSearch*>(lParam);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if ((search.Process == 0 || process == search.Process) && (!search.VisibleOnly || IsWindowVisible(window)) &&
        IsOfClass(window, search.Class))
        search.Found.push_back(window);
    // FALSE would end the enumeration at the first match, and AwaitOne could not tell one window
    // from several.
    return TRUE;
}

std::vector<HWND> Windows(DWORD process, const wchar_t* windowClass, bool visibleOnly) {
    TWindowSearch search{process, windowClass, visibleOnly, {}};
    EnumWindows(&NoteWindow, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// The caption as the system keeps it, read without a message to the window, as FindWindow
// reads it: a window whose thread is busy cannot hold up the search.
std::wstring Caption(HWND window) {
    wchar_t text[256] = {};
    // A caption is cut at 255 characters, so a longer one never equals what AwaitDialog looks for.
    InternalGetWindowText(window, text, 256);
    return text;
}

template <typename Matches>
HWND AwaitOne(DWORD process, const wchar_t* windowClass, DWORD timeoutMs, Matches matches) {
    std::vector<HWND> found;
    WaitUntil(
        [&] {
            // Without this, a window seen in two rounds would count twice.
            found.clear();
            for (HWND window : VisibleWindows(process, windowClass))
                if (matches(window)) found.push_back(window);
            return found.size() == 1;
        },
        timeoutMs);
    // After a timeout, found still holds the last look: two matches give nullptr, as none does.
    return found.size() == 1 ? found[0] : nullptr;
}
}  // namespace

bool IsOfClass(HWND window, const wchar_t* windowClass) {
    if (windowClass == nullptr) return true;
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return lstrcmpiW(name, windowClass) == 0;  // class names are case-insensitive
}

std::vector<HWND> TopLevelWindows(DWORD process, const wchar_t* windowClass) {
    return Windows(process, windowClass, false);
}

std::vector<HWND> VisibleWindows(DWORD process, const wchar_t* windowClass) {
    return Windows(process, windowClass, true);
}

HWND AwaitWindow(DWORD process, const wchar_t* windowClass, DWORD timeoutMs) {
    return AwaitOne(process, windowClass, timeoutMs, [](HWND) { return true; });
}

HWND AwaitDialog(DWORD process, const std::wstring& caption, DWORD timeoutMs) {
    return AwaitOne(process, kDialogClass, timeoutMs,
                    [&](HWND dialog) { return caption.empty() || Caption(dialog) == caption; });
}

std::wstring MessageBoxText(HWND box) {
    constexpr int kTextControl = 0xFFFF;  // the message box's static text
    wchar_t text[512] = {};
    // Text beyond 511 characters is cut off.
    GetDlgItemTextW(box, kTextControl, text, 512);
    return text;
}
