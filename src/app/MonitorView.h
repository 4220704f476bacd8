#pragma once
// View port: what the monitor shows the user. The Windows adapter is the main window.
#include <string>

class IMonitorView {
public:
    virtual ~IMonitorView() = default;
    // The main window is shown; only then are status texts logged.
    virtual bool IsVisible() const = 0;
    // Appends one line to the log list.
    virtual void AddLogLine(const std::string& text) = 0;
    // Enables or disables the dial-test menu entry (N7).
    virtual void SetDialTestEnabled(bool enabled) = 0;
    // Tray icon picture and tip for a present or an absent box.
    virtual void ShowBoxState(bool present) = 0;
    // Timer1, the one-shot hang-up timer of 10 s; it calls Timer1Timer when it fires.
    virtual void StartHangUpTimer() = 0;
    virtual void StopHangUpTimer() = 0;
};
