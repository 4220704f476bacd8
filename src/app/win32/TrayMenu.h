#pragma once
// The tray menu, also the main window's context menu: eleven entries with their captions
// exactly as they stand (no access keys), their 32 x 32 images and their hints.
#include <windows.h>

#include <array>
#include <vector>

#include "common/win32/Handles.h"

// Command identifiers. Their numbers, 1001 to 1011, are fixed: they follow the order in
// which the entries were first made, not the menu's order.
enum TMenuCommand : UINT {
    cmHelp = 1001,
    cmSeparatorBeforeExit,
    cmExit,
    cmTestIncomingCall,
    cmSeparatorAfterDialTest,
    cmSeparatorAfterSignalLevel,
    cmTestDial,
    cmOutsideLineNumber,
    cmShowWindow,
    cmSignalLevel,
    cmCallJournal,
};

struct TMenuEntry {
    TMenuCommand Command;
    const char* Caption;  // code page 936; none: a separator
    const char* Hint;     // stored with the entry (dwItemData); none for most
    int Image;            // index into the menu's images, -1 for none
};

// The entries in the order the menu shows them.
extern const std::array<TMenuEntry, 11> kTrayMenuEntries;

class TTrayMenu {
public:
    // Builds the menu, its images loaded from resources (IDB_MENU_IMAGE_0 + index); an
    // image that is missing leaves its entry without one. All entries start enabled.
    explicit TTrayMenu(HINSTANCE resources);

    HMENU Handle() const { return FMenu.Get(); }
    void SetEnabled(TMenuCommand command, bool enabled);
    // Opens the menu with its top-left corner at a screen point; the owner receives the
    // chosen entry as WM_COMMAND.
    void Popup(HWND owner, POINT at) const;

private:
    std::vector<TGdiHandle<HBITMAP>> FImages;
    TMenuHandle FMenu;  // goes before the images it shows
};
