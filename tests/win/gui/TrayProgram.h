#pragma once
// The real CallMonitor.exe driven as a person would: real X mouse clicks on its icon in
// Wine's tray, on its menu and on its windows' buttons, with boxsim as the box and the
// CRM's side of the mailbox listening. Keys typed through X reach no Wine window without a
// window manager, so text goes into input fields by WM_SETTEXT, as pasting would.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Desktop.h"
#include "MenuLayout.h"
#include "MonitorWithBox.h"
#include "XServer.h"
#include "app/MenuTexts.h"
#include "app/win32/TrayIcon.h"

// The tray menu's entries by their place, separators counted.
enum TMenuEntryIndex : std::size_t {
    kCallTest,
    kDialTest,
    kOutsideLine = 3,
    kSignalLevel,
    kShowWindow = 6,
    kCallJournal,
    kHelp,
    kExit = 10,
};
inline const char* const kEntryNames[] = {
    "call test",    "dial test", "", "outside line", "signal level", "", "show window",
    "call journal", "help",      "", "exit"};

inline const std::string kTitle = kApplicationTitle;
inline const std::string kBoxTip = kTipBoxPresent;
inline const std::string kNoBoxTip = kTipNoBox;

class TrayProgram : public MonitorWithBox {
protected:
    void SetUp() override;
    // Starts program (the built one, or a copy) and finds its icon in the tray.
    void StartTray(const std::wstring& program);

    DWORD Pid() const { return Program->Id(); }
    HWND MainWindow() const;

    // A right click on the icon; the open menu, with the pointer moved off it so that no
    // entry is drawn highlighted.
    HWND OpenMenu();
    // Opens the menu and clicks an entry.
    void Choose(TMenuEntryIndex entry);
    // Whether an entry of the open menu is drawn enabled (black caption) or greyed.
    bool ShowsEnabled(HWND menu, TMenuEntryIndex entry);

    // The program's one dialog that appears, and a real click on one of its buttons.
    HWND AwaitDialog() { return ::AwaitDialog(Pid()); }
    void Press(HWND dialog, const std::string& button);
    bool NoDialogOpen() { return VisibleWindows(Pid(), kDialogClass).empty(); }
    // Puts text (936 bytes) into a dialog's input field, as pasting would.
    void Enter(HWND dialog, const std::string& text);
    // The texts of a dialog's static controls.
    std::vector<std::string> StaticTexts(HWND dialog);

    // The heart that the icon shows, told by its fill colour on the screen.
    enum class THeart { Grey, OrangeRed, Unclear };
    THeart ShownHeart();

    // The tip that Wine's tray shows for the icon, read after the pointer enters it anew.
    std::optional<std::string> HoverTip();
    bool TipBecomes(const std::string& tip);

    // boxsim: a box plugged in and read by the monitor, a call, a box pulled out.
    void PlugBox();
    void Ring(const std::string& number);
    void UnplugBox();

    // The layout of the menu as the program's own code builds it, with the program's images.
    static const TMenuLayout& Layout();

    RECT Icon{};
};
