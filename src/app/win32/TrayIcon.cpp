#include "app/win32/TrayIcon.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/win32/Text.h"
#include "common/win32/WindowsError.h"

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

TTrayIcon::TTrayIcon(HWND window, std::string title, HICON noBoxIcon, HICON boxIcon, TLog log)
    : FTitle(std::move(title)), FNoBoxIcon(noBoxIcon), FBoxIcon(boxIcon), FLog(std::move(log)) {
    FTrayData.hWnd = window;
    Describe(TTrayState::Title);
}

TTrayIcon::~TTrayIcon() {
    if (FKeeper.Shown()) FKeeper.Remove();
    StopRetryTimer();
}

void TTrayIcon::SetBoxState(bool present) {
    FKeeper.ShowBoxState(present);
    Describe(FKeeper.State());  // also while the icon waits to be added
}

bool TTrayIcon::AddIcon(TTrayState state) {
    if (Notify(NIM_ADD, state)) return true;
    Report("Shell_NotifyIconW(NIM_ADD)");
    return false;
}

bool TTrayIcon::ModifyIcon(TTrayState state) {
    if (Notify(NIM_MODIFY, state)) return true;
    Report("Shell_NotifyIconW(NIM_MODIFY)");
    return false;
}

// Not told when refused: the keeper deletes before every add, when there is mostly nothing to delete.
bool TTrayIcon::DeleteIcon() { return Notify(NIM_DELETE, FKeeper.State()); }

void TTrayIcon::StartRetryTimer() {
    if (SetTimer(FTrayData.hWnd, kRetryTimer, kRetryDelay, nullptr) == 0) Report("SetTimer");
}

void TTrayIcon::StopRetryTimer() { KillTimer(FTrayData.hWnd, kRetryTimer); }

// The whole record is rebuilt from the state on every call.
void TTrayIcon::Describe(TTrayState state) {
    const HWND window = FTrayData.hWnd;
    FTrayData = TTrayData{};
    FTrayData.cbSize = sizeof(TTrayData);
    FTrayData.hWnd = window;
    FTrayData.uID = 0;
    FTrayData.uFlags = kFlags;
    FTrayData.uCallbackMessage = WM_TRAYNOTIFY;
    FTrayData.hIcon = state == TTrayState::BoxPresent ? FBoxIcon : FNoBoxIcon;
    if (state == TTrayState::Title)  // the title with its zero byte; one that did not fit the field would be cut
        std::memcpy(FTrayData.szTip, FTitle.data(), std::min(FTitle.size(), sizeof FTrayData.szTip - 1));
    else
        std::memcpy(FTrayData.szTip, state == TTrayState::BoxPresent ? kTipBoxPresent : kTipNoBox,
                    sizeof FTrayData.szTip);
}

bool TTrayIcon::Notify(DWORD action, TTrayState state) {
    Describe(state);
    NOTIFYICONDATAW wide = WideTrayData(FTrayData);
    SetLastError(ERROR_SUCCESS);  // the shell does not always say why it refused
    if (Shell_NotifyIconW(action, &wide) == FALSE) return false;
    if (action != NIM_DELETE) FLastFailure.clear();
    return true;
}

void TTrayIcon::Report(const char* operation) {
    std::string failure = FailedCallText(operation);
    if (failure == FLastFailure) return;
    FLastFailure = std::move(failure);
    if (FLog) FLog(FLastFailure);
}
