#pragma once
// The program's icon in the notification area. FTrayData is the record of the shell's first
// and shortest interface, holding the tip as code page 936 bytes; the shell is handed its wide
// form, so that the tip reads right whatever the system's code page.
#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <functional>
#include <string>

#include "app/TrayKeeper.h"

struct TTrayData {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    char szTip[64];  // code page 936, ended by a zero byte
};
static_assert(sizeof(TTrayData) == NOTIFYICONDATAA_V1_SIZE && offsetof(TTrayData, szTip) + 64 == sizeof(TTrayData));
#ifndef _WIN64
static_assert(sizeof(TTrayData) == 88);
#endif

// The tips of the two box states: 64-byte fields, copied whole.
inline constexpr char kTipBoxPresent[64] = "ZarvelCRM来电监视：来电盒有效";
inline constexpr char kTipNoBox[64] = "ZarvelCRM来电监视：来电盒无效";

// The tray record as the shell's wide entry point takes it; the tip converted from code page 936.
NOTIFYICONDATAW WideTrayData(const TTrayData& data);

// The Windows side of the tray port: Shell_NotifyIconW and a timer of the icon's window. What
// is tried when lies with TTrayKeeper. A refused add or change is logged, once until one
// succeeds again, since the keeper tries it again every few seconds.
class TTrayIcon : private ITrayShell {
public:
    static constexpr UINT WM_TRAYNOTIFY = WM_APP + 10;  // the icon's mouse messages, in lParam
    static constexpr UINT kFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    static constexpr UINT_PTR kRetryTimer = 2;  // the window's timer that tries a refused icon again
    static constexpr UINT kRetryDelay = 3000;   // ms

    using TLog = std::function<void(const std::string&)>;

    // title: the tip until the first box state; the icons: the pictures of the two states;
    // log: where a failed call is told.
    TTrayIcon(HWND window, std::string title, HICON noBoxIcon, HICON boxIcon, TLog log);
    // An icon still shown goes with its window.
    ~TTrayIcon() override;
    TTrayIcon(const TTrayIcon&) = delete;
    TTrayIcon& operator=(const TTrayIcon&) = delete;

    // The icon with the no-box picture and the title as tip.
    void Show() { FKeeper.Show(); }
    void SetBoxState(bool present);
    void Remove() { FKeeper.Remove(); }
    // "TaskbarCreated": the shell has restarted; an icon that was removed stays removed.
    void Restore() { FKeeper.OnShellRestarted(); }
    // The window's kRetryTimer fired.
    void OnRetryTimer() { FKeeper.OnRetryTimer(); }

    // The record of the state the icon shows or is to show.
    const TTrayData& Data() const { return FTrayData; }

private:
    bool AddIcon(TTrayState state) override;
    bool ModifyIcon(TTrayState state) override;
    bool DeleteIcon() override;
    void StartRetryTimer() override;
    void StopRetryTimer() override;

    void Describe(TTrayState state);
    bool Notify(DWORD action, TTrayState state);
    void Report(const char* operation);

    TTrayData FTrayData{};
    std::string FTitle;
    HICON FNoBoxIcon;
    HICON FBoxIcon;
    TLog FLog;
    std::string FLastFailure;  // the failure told last, until a call succeeds
    TTrayKeeper FKeeper{*this};
};
