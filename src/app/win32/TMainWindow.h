#pragma once
// The main window: the view of TMonitor. Hidden at start, it owns the tray icon and the
// popup menu, shows the log list and its two buttons when the user asks for it, and is the
// window whose close ends the program.
#include <windows.h>

#include <optional>
#include <string>

#include "app/Monitor.h"
#include "app/win32/TrayIcon.h"
#include "app/win32/TrayMenu.h"
#include "box/win32/TWindowsErrors.h"
#include "common/win32/Handles.h"
#include "hid/HidBoxPort.h"

class TMainWindow : public IMonitorView {
public:
    static constexpr const wchar_t* kWindowClass = L"TfrmArdwen";

    // Creates the window hidden, then runs Start; a failing step shows the error box.
    // Without settings nothing is kept (TMonitor); records keep the calls and the log.
    // Throws TWindowsError when the system refuses the window itself.
    TMainWindow(TMailboxFactory newMailbox, THidPorts hid, ISettings* settings = nullptr, TMonitorRecords records = {});
    ~TMainWindow() override;
    TMainWindow(const TMainWindow&) = delete;
    TMainWindow& operator=(const TMainWindow&) = delete;

    HWND Window() const { return FHandle; }
    TMonitor& Monitor() { return FMonitor; }
    const TTrayMenu& TrayMenu() const { return FTrayMenu; }
    const TTrayIcon& Tray() const { return *FTray; }

    bool IsVisible() const override;
    void AddLogLine(const std::string& text) override;
    void SetDialTestEnabled(bool enabled) override;
    void AddTrayIcon() override;
    void ShowBoxState(bool present) override;
    void RemoveTrayIcon() override;
    void StartHangUpTimer() override;
    void StopHangUpTimer() override;
    void StartMailboxRetryTimer() override;
    void StopMailboxRetryTimer() override;
    void StartReplyTimer(std::uint32_t ms) override;
    void StopReplyTimer() override;
    void StartLinkBoxWaitTimer(std::uint32_t ms) override;
    void StopLinkBoxWaitTimer() override;
    void ShowMainWindow() override;
    void CloseMainWindow() override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    void ShowInformation(const std::string& text) override;
    bool ConfirmWarning(const std::string& text) override;
    void ShowError(const std::string& message) override;
    int ShowSignalDialog(int level) override;

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);

    // A failed Windows call that the program lives with: in the log window as other errors are
    // (while it is shown), and always in the diagnostic log and the debugger's output, so that
    // one at start is not lost.
    void ReportFailure(const std::string& text);
    // Dials a number that this start of the program was given (tel:, callto:, /dial).
    void DialFromCommandLine(const std::string& number);
    // A line about the start that the log window keeps for when it is first shown, and the
    // diagnostic log and the debugger's output too.
    void NoteAtStart(const std::string& text);

private:
    static constexpr UINT_PTR kHangUpTimer = 1;
    static constexpr UINT_PTR kMailboxRetryTimer = 3;  // 2 is the tray icon's
    static constexpr UINT_PTR kReplyTimer = 4;
    static constexpr UINT_PTR kLinkBoxWaitTimer = 5;
    // Child control identifiers.
    static constexpr int kLogCaption = 101, kLogList = 102, kCloseButton = 103, kClearButton = 104, kBoxPicture = 105,
                         kNoBoxPicture = 106;

    void CreateControls();
    HWND CreateControl(const wchar_t* className, const char* text, DWORD style, DWORD exStyle, int id, RECT bounds);
    int Scaled(int pixels) const;

    void WMTrayNotify(LPARAM mouseMessage);
    void EnableTrayMenuEntries();
    void OnCommand(UINT id);
    LRESULT OnCopyData(const COPYDATASTRUCT* data);
    void OnCloseButton();
    void OnClearButton();

    IDiagnosticLog* FLog;
    TWindowsErrors FErrors;
    TTrayMenu FTrayMenu;
    TMonitor FMonitor;
    HWND FHandle = nullptr;
    int FDpi = 96;
    TGdiHandle<HFONT> FFont;
    TGdiHandle<HICON> FMainIcon;
    TGdiHandle<HICON> FMainSmallIcon;
    TGdiHandle<HICON> FBoxIcon;
    TGdiHandle<HICON> FNoBoxIcon;
    HWND FLogList = nullptr;
    UINT FTaskbarCreated = 0;
    bool FShownBefore = false;
    std::optional<TTrayIcon> FTray;
};
