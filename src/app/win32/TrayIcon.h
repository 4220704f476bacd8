#pragma once
// The program's icon in the notification area. FTrayData is the record of the shell's first
// and shortest interface, holding the tip as code page 936 bytes; the shell is handed its wide
// form, so that the tip reads right whatever the system's code page.
#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <string>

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

class TTrayIcon {
public:
    static constexpr UINT WM_TRAYNOTIFY = WM_APP + 10;  // the icon's mouse messages, in lParam
    static constexpr UINT kFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;

    // title: the tip until the first box state; the icons: the pictures of the two states.
    TTrayIcon(HWND window, std::string title, HICON noBoxIcon, HICON boxIcon);
    // An icon still shown goes with its window.
    ~TTrayIcon();
    TTrayIcon(const TTrayIcon&) = delete;
    TTrayIcon& operator=(const TTrayIcon&) = delete;

    // NIM_ADD or NIM_DELETE, with the no-box picture and the title as tip.
    void SetTrayIcon(DWORD action);
    // NIM_MODIFY with the picture and tip of the state.
    void SetBoxState(bool present);
    // Adds the icon again as it is now, after the shell has restarted; an icon that was
    // removed stays removed.
    void Restore();

    const TTrayData& Data() const { return FTrayData; }

private:
    void Notify(DWORD action);

    TTrayData FTrayData{};
    std::string FTitle;
    HICON FNoBoxIcon;
    HICON FBoxIcon;
    bool FAdded = false;
};
