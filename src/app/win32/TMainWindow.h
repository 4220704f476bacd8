#pragma once
// The main window: hidden at start, the view of TfrmArdwen, and the window whose close
// ends the program.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "app/TfrmArdwen.h"
#include "box/win32/TWindowsErrors.h"

class TMainWindow : public IMonitorView {
public:
    static constexpr const wchar_t* kWindowClass = L"TfrmArdwen";

    // Creates the window hidden, then runs FormCreate; a failing step shows the error box.
    TMainWindow(TMailboxFactory newMailbox, THidPorts hid);
    ~TMainWindow() override;
    TMainWindow(const TMainWindow&) = delete;
    TMainWindow& operator=(const TMainWindow&) = delete;

    HWND Window() const { return FHandle; }

    bool IsVisible() const override;
    void AddLogLine(const std::string& text) override;
    void SetDialTestEnabled(bool enabled) override;
    void ShowBoxState(bool present) override;
    void StartHangUpTimer() override;
    void StopHangUpTimer() override;

    // Timer1, and the close that ends the program.
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static constexpr UINT_PTR kTimer1 = 1;
    static constexpr UINT kTimer1Interval = 10000;  // ms


    TWindowsErrors FErrors;
    TfrmArdwen FForm;
    HWND FHandle = nullptr;

    // What the tray icon, its menu and the log list show.
    std::vector<std::string> FLogLines;
    bool FDialTestEnabled = true;
    std::optional<bool> FShownBoxState;
};
