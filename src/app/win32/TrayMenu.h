#pragma once
// The tray menu, also the main window's context menu: ten entries with their captions
// exactly as they stand (no access keys), their 32 x 32 images and their hints.
#include <windows.h>

#include <array>
#include <vector>

// Command identifiers: 1000 + the entry's number N1..N10.
enum TMenuCommand : UINT {
    cmHelp = 1001,  // help
    cmSeparatorBeforeExit,         // separator
    cmExit,         // exit
    cmTestIncomingCall,         // incoming-call test
    cmSeparatorAfterDialTest,         // separator
    cmSeparatorAfterSignalLevel,         // separator
    cmTestDial,         // dial test
    cmOutsideLineNumber,         // outside-line number
    cmShowWindow,         // show window
    cmSignalLevel,        // signal level
};

struct TMenuEntry {
    TMenuCommand Command;
    const char* Caption;  // code page 936; none: a separator
    const char* Hint;     // stored with the entry (dwItemData); none for most
    int Image;            // index into the menu's images, -1 for none
};

// The entries in the order the menu shows them.
extern const std::array<TMenuEntry, 10> kTrayMenuEntries;

class TTrayMenu {
public:
    // Builds the menu, its images loaded from resources (IDB_MENU_IMAGE_0 + index); an
    // image that is missing leaves its entry without one. All entries start enabled.
    explicit TTrayMenu(HINSTANCE resources);
    ~TTrayMenu();
    TTrayMenu(const TTrayMenu&) = delete;
    TTrayMenu& operator=(const TTrayMenu&) = delete;

    HMENU Handle() const { return FMenu; }
    void SetEnabled(TMenuCommand command, bool enabled);
    // Opens the menu with its top-left corner at a screen point; the owner receives the
    // chosen entry as WM_COMMAND.
    void Popup(HWND owner, POINT at) const;

private:
    HMENU FMenu;
    std::vector<HBITMAP> FImages;
};
