#pragma once
// View port: what the monitor shows the user. The Windows adapter is the main window.
#include <cstdint>
#include <string>

class IMonitorView {
public:
    virtual ~IMonitorView() = default;
    // The main window is shown; only then are status texts logged.
    virtual bool IsVisible() const = 0;
    // Appends one line to the log list.
    virtual void AddLogLine(const std::string& text) = 0;
    // Enables or disables the dial-test menu entry.
    virtual void SetDialTestEnabled(bool enabled) = 0;
    // The tray icon: added with the no-box picture and the application title as its tip,
    // switched to a box state's picture and tip, removed.
    virtual void AddTrayIcon() = 0;
    virtual void ShowBoxState(bool present) = 0;
    virtual void RemoveTrayIcon() = 0;
    // The one-shot hang-up timer of kHangUpDelayMs (box/BoxProtocol.h); it calls TMonitor::OnHangUpTimer when it fires.
    virtual void StartHangUpTimer() = 0;
    virtual void StopHangUpTimer() = 0;
    // The mailbox's retry timer, every TCrmLink::kRetryPeriodMs until stopped; it calls
    // TMonitor::OnMailboxRetryTimer.
    virtual void StartMailboxRetryTimer() = 0;
    virtual void StopMailboxRetryTimer() = 0;
    // The one-shot timer that ends the wait for the box's answer after ms; it calls
    // TMonitor::OnReplyTimer when it fires. Started again while it runs, it runs from now.
    virtual void StartReplyTimer(std::uint32_t ms) = 0;
    virtual void StopReplyTimer() = 0;
    // The one-shot timer that ends the wait of a link's number for a box after ms; it calls
    // TMonitor::OnLinkBoxWaitTimer when it fires.
    virtual void StartLinkBoxWaitTimer(std::uint32_t ms) = 0;
    virtual void StopLinkBoxWaitTimer() = 0;

    // Makes the main window visible; the first showing centres it on the screen.
    virtual void ShowMainWindow() = 0;
    // Asks for the main window to close once the handler asking for it has returned: the
    // request comes back through TMonitor::RequestClose, which ends the program.
    virtual void CloseMainWindow() = 0;

    // The one-line input dialog: caption, prompt, an edit field of at most 255 characters that starts with
    // value, all of it selected, OK and Cancel. True and the entered text in value on OK; false on Cancel.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
    // The message dialog of the information kind: the text and OK.
    virtual void ShowInformation(const std::string& text) = 0;
    // The message dialog of the warning kind: the text, OK and Cancel. True on OK only.
    virtual bool ConfirmWarning(const std::string& text) = 0;
    // The standard error box: the application title as caption, the error icon, OK; a full
    // stop is appended after a last character that sorts after it.
    virtual void ShowError(const std::string& message) = 0;
    // The signal-level dialog, preselected with the strong level for 1 and the weak one for
    // any other value. The level chosen with its button, 1 or 0; any other way of closing it
    // returns level unchanged.
    virtual int ShowSignalDialog(int level) = 0;
};
