#include "app/win32/TrayIcon.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/win32/Text.h"

NOTIFYICONDATAW WideTrayData(const TTrayData& data) {
    NOTIFYICONDATAW wide{};
    wide.cbSize = NOTIFYICONDATAW_V1_SIZE;
    wide.hWnd = data.hWnd;
    wide.uID = data.uID;
    wide.uFlags = data.uFlags;
    wide.uCallbackMessage = data.uCallbackMessage;
    wide.hIcon = data.hIcon;
    const std::wstring tip = GbkToWide(std::string_view(data.szTip, strnlen(data.szTip, sizeof data.szTip)));
    const std::size_t length = std::min<std::size_t>(tip.size(), std::size(wide.szTip) - 1);
    std::copy_n(tip.begin(), length, wide.szTip);
    return wide;
}

TTrayIcon::TTrayIcon(HWND window, std::string title, HICON noBoxIcon, HICON boxIcon)
    : FTitle(std::move(title)), FNoBoxIcon(noBoxIcon), FBoxIcon(boxIcon) {
    FTrayData.hWnd = window;
}

TTrayIcon::~TTrayIcon() {
    if (FAdded) SetTrayIcon(NIM_DELETE);
}

// The whole record is rebuilt on every call; the results of the shell are not looked at.
void TTrayIcon::SetTrayIcon(DWORD action) {
    const HWND window = FTrayData.hWnd;
    FTrayData = TTrayData{};
    FTrayData.cbSize = sizeof(TTrayData);
    FTrayData.hWnd = window;
    FTrayData.uID = 0;
    FTrayData.uFlags = kFlags;
    FTrayData.uCallbackMessage = WM_TRAYNOTIFY;
    FTrayData.hIcon = FNoBoxIcon;
    // The title with its zero byte; one that did not fit the field would be cut.
    std::memcpy(FTrayData.szTip, FTitle.data(), std::min(FTitle.size(), sizeof FTrayData.szTip - 1));
    Notify(action);
}

void TTrayIcon::SetBoxState(bool present) {
    FTrayData.hIcon = present ? FBoxIcon : FNoBoxIcon;
    std::memcpy(FTrayData.szTip, present ? kTipBoxPresent : kTipNoBox, sizeof FTrayData.szTip);
    Notify(NIM_MODIFY);
}

void TTrayIcon::Restore() {
    if (FAdded) Notify(NIM_ADD);
}

void TTrayIcon::Notify(DWORD action) {
    NOTIFYICONDATAW wide = WideTrayData(FTrayData);
    Shell_NotifyIconW(action, &wide);
    if (action == NIM_ADD) FAdded = true;
    if (action == NIM_DELETE) FAdded = false;
}
