#pragma once
// Tray port: the notification area as the tray icon's keeper uses it. The Windows adapter is
// TTrayIcon over Shell_NotifyIconW and a timer of the main window.

// What the icon shows: the no-box picture with the title as tip until the first box state,
// then the picture and tip of the box state.
enum class TTrayState { Title, BoxPresent, NoBox };

class ITrayShell {
public:
    virtual ~ITrayShell() = default;
    // Each true when the notification area took the request. An add that the shell carried out
    // after it had given up waiting still reports false.
    virtual bool AddIcon(TTrayState state) = 0;
    virtual bool ModifyIcon(TTrayState state) = 0;
    virtual bool DeleteIcon() = 0;
    // A repeating timer that calls TTrayKeeper::OnRetryTimer every few seconds until stopped.
    virtual void StartRetryTimer() = 0;
    virtual void StopRetryTimer() = 0;
};
