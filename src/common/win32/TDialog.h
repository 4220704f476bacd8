#pragma once
// A dialog described as a table of controls with pixel positions at 96 DPI. It is made
// from an in-memory template through the wide Windows calls (every text converted from
// code page 936), scaled to the screen's DPI and run modally: the dialog manager's loop
// goes on dispatching the thread's other messages (box data, device changes, the CRM's
// requests, the tray callback) while it is open.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class TControlKind { Label, Icon, Edit, PushButton, RadioButton };

// Keyboard behaviour of a control, combined with |.
enum TControlStyle : unsigned {
    csNone = 0,
    csTabStop = 1,  // Tab stops on it
    csGroup = 2,    // starts a group: the arrow keys move among the controls up to the next group
    csDefault = 4,  // the push button that Enter presses
};

struct TDialogFont {
    std::string Face = "MS Sans Serif";
    int Height = -11;  // at 96 DPI; negative: the height of the characters (-11 is 8 point)
    bool Bold = false;
    std::optional<COLORREF> Color;  // none: the window-text colour
};

struct TDialogControl {
    TControlKind Kind = TControlKind::Label;
    std::string Text;                              // code page 936
    int Left = 0, Top = 0, Width = 0, Height = 0;  // client coordinates, pixels at 96 DPI
    int Id = 0;
    unsigned Style = csNone;
    std::optional<TDialogFont> Font;  // none: the dialog's font
    LPCSTR Icon = nullptr;            // an Icon's system icon: IDI_INFORMATION, IDI_WARNING, IDI_ERROR
};

struct TDialogLayout {
    std::string Caption;                    // code page 936
    int ClientWidth = 0, ClientHeight = 0;  // pixels at 96 DPI
    std::optional<POINT> ScreenPosition;    // the window's top left at 96 DPI; none: centred on the screen
    bool CaptionButtons = true;             // false: no window menu and no close button
    std::vector<TDialogControl> Controls;   // in tab order
};

struct TDialogEvents {
    std::function<void(HWND dialog)> OnShow;  // the controls exist, the dialog is not yet visible
    // The dialog is closing with this result; its controls can still be read.
    std::function<void(HWND dialog, int result)> OnClose;
};

// Shows the dialog modally over owner (which may be null or hidden) and returns the id of
// the push button that closed it. Escape, the close button, Alt+F4 and WM_CLOSE dismiss
// it with IDCANCEL, as the Windows dialog manager does, whether or not a button has that
// id. Enter presses the default push button; without one it does nothing, unless a push
// button has the id IDOK. Throws Exception when the dialog cannot be made.
int ShowModalDialog(HWND owner, const TDialogLayout& layout, const TDialogEvents& events = {});

// The size at 96 DPI that text takes in font when it is wrapped at maxWidth (96 DPI), as a
// label of the dialog draws it; at least one line high.
SIZE MeasureDialogText(const std::string& text, int maxWidth, const TDialogFont& font = {});

// The screen's width at 96 DPI.
int ScreenWidthAt96Dpi();
