/*
 * Reads tray, window and list box state of other processes through window handles and messages,
 * keeping nothing between calls. The tray functions look the tray window up afresh each time and
 * yield an empty result when it is missing. Texts are fetched as UTF-16 and leave through
 * WideToGbk, so the child search compares code page 936 bytes.
 */
#include "Desktop.h"

#include "common/win32/Text.h"

HWND FindWineTray() { return FindWindowW(nullptr, L"Wine System Tray"); }

RECT TrayIconCell(int index) {
    const HWND tray = FindWineTray();
    RECT client{};
    if (tray == nullptr || !GetClientRect(tray, &client)) return {};
    POINT origin{0, 0};
    ClientToScreen(tray, &origin);
    const LONG side = client.bottom;  // the cells are as wide as the tray is high
    // With a tray 24 high at (100, 50), index 2 gives left 148, right 172, top 50, bottom 74.
    return {origin.x + index * side, origin.y, origin.x + (index + 1) * side, origin.y + side};
}

std::optional<std::string> ShownTrayTip() {
    DWORD trayProcess = 0;
    const HWND tray = FindWineTray();
    if (tray == nullptr) return std::nullopt;
    // Limits the tooltip search to the tray's own process, so another program's tip is not taken
    // for it.
    GetWindowThreadProcessId(tray, &trayProcess);
    // Wine's tooltip control answers WM_GETTEXT with the tip it shows.
    const std::vector<HWND> tips = VisibleWindows(trayProcess, L"tooltips_class32");
    if (tips.empty()) return std::nullopt;
    return WindowText(tips[0]);
}

std::string WindowText(HWND window) {
    // WM_GETTEXT is copied between processes; GetWindowText would not ask another process.
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    // The count copied excludes the terminating NUL, so this drops it and any unused tail.
    text.resize(static_cast<std::size_t>(copied));
    return WideToGbk(text);
}

std::vector<std::string> ListBoxLines(HWND listBox) {
    std::vector<std::string> lines;
    const LRESULT count = SendMessageW(listBox, LB_GETCOUNT, 0, 0);
    // LB_ERR is -1: as a count it skips the loop, and for a single line it becomes empty text,
    // keeping later indexes aligned.
    for (LRESULT index = 0; index < count; ++index) {
        const LRESULT length = SendMessageW(listBox, LB_GETTEXTLEN, index, 0);
        std::wstring line(static_cast<std::size_t>(length < 0 ? 0 : length) + 1, L'\0');
        const LRESULT copied = SendMessageW(listBox, LB_GETTEXT, index, reinterpret_cast<LPARAM>(line.data()));
        line.resize(static_cast<std::size_t>(copied < 0 ? 0 : copied));
        lines.push_back(WideToGbk(line));
    }
    return lines;
}

namespace {
struct TChildSearch {
    const wchar_t* Class;
    const std::optional<std::string>& Text;
    HWND Found;
};

BOOL CALLBACK MatchChild(HWND window, LPARAM lParam) {
    auto& search = *reinterpret_cast<TChildSearch*>(lParam);
    // TRUE continues the enumeration; FALSE below ends it, so the first match stays.
    if (!IsOfClass(window, search.Class) || (search.Text && WindowText(window) != *search.Text)) return TRUE;
    search.Found = window;
    return FALSE;
}
}  // namespace

HWND FindChild(HWND parent, const wchar_t* windowClass, const std::optional<std::string>& text) {
    TChildSearch search{windowClass, text, nullptr};
    // Also visits nested descendants, and returns before search goes out of scope.
    EnumChildWindows(parent, &MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

RECT ScreenRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

POINT Centre(const RECT& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }
