/*
 * Computes the layouts of the program's standard dialogs and runs them through ShowModalDialog.
 * The message dialogs share MessageLayout and ShowMessage, while InputQuery builds its own layout
 * and adds handlers that prepare and read the edit field. Both place their buttons with
 * AddButtons. Sizes are in pixels at 96 DPI throughout, since MeasureDialogText returns such
 * values and TDialog.cpp scales them to the screen.
 */
#include "common/win32/StandardDialogs.h"

#include <algorithm>
#include <vector>

#include "common/Exception.h"
#include "common/win32/Application.h"
#include "common/win32/TDialog.h"
#include "common/win32/Text.h"

namespace {

// Pixels at 96 DPI.
constexpr int kMargin = 12;
constexpr int kButtonWidth = 75, kButtonHeight = 25, kButtonGap = 8;
constexpr int kButtonRowGap = 16;  // between the content and the buttons
constexpr int kIconSize = 32, kIconGap = 12;
constexpr int kEditHeight = 21, kPromptGap = 6;
constexpr int kInputMinWidth = 300;
constexpr int kMinWrapWidth = 300;  // a message wraps at half the screen's width, never narrower
constexpr int kEditLimit = 255;     // characters

// Id is what ShowModalDialog returns when the button is clicked.
struct TButton {
    const char* Text;
    int Id;
};

// There is one gap fewer than there are buttons: one takes 75 pixels, two take 2 * 75 + 8 = 158.
int ButtonRowWidth(std::size_t count) {
    return static_cast<int>(count) * kButtonWidth + static_cast<int>(count - 1) * kButtonGap;
}

// Buttons of equal width in a row centred in the client width, the first one the default.
void AddButtons(TDialogLayout& layout, const std::vector<TButton>& buttons, int top) {
    // With a client width of 300 and two buttons, the first starts at (300 - 158) / 2 = 71 and the
    // second at 71 + 83 = 154.
    int left = (layout.ClientWidth - ButtonRowWidth(buttons.size())) / 2;
    for (const TButton& button : buttons) {
        // Comparing addresses finds the first button. Only that one opens a group, so the arrow
        // keys move among the buttons of the row.
        const unsigned style = csTabStop | (&button == &buttons.front() ? csDefault | csGroup : csNone);
        layout.Controls.push_back({TControlKind::PushButton,
                                   button.Text,
                                   left,
                                   top,
                                   kButtonWidth,
                                   kButtonHeight,
                                   button.Id,
                                   style,
                                   {},
                                   nullptr});
        left += kButtonWidth + kButtonGap;
    }
}

// An icon at the left, the text beside it wrapped at half the screen's width, the buttons
// below; the dialog is as large as these need.
TDialogLayout MessageLayout(const std::string& caption, LPCSTR icon, const std::string& text,
                            const std::vector<TButton>& buttons) {
    const int textLeft = kMargin + kIconSize + kIconGap;
    // On a screen 1920 wide the text wraps at 960; on one 500 wide the minimum of 300 applies.
    const SIZE textSize = MeasureDialogText(text, std::max(kMinWrapWidth, ScreenWidthAt96Dpi() / 2));
    const int contentHeight = std::max<int>(kIconSize, textSize.cy);

    TDialogLayout layout;
    layout.Caption = caption;
    // The button row can be the wider part: a text of 20 needs 56 + 20 + 12 = 88, but a single
    // button with its margins needs 99.
    layout.ClientWidth = std::max<int>(textLeft + textSize.cx + kMargin, ButtonRowWidth(buttons.size()) + 2 * kMargin);
    const int buttonsTop = kMargin + contentHeight + kButtonRowGap;
    layout.ClientHeight = buttonsTop + kButtonHeight + kMargin;
    // A text 16 high starts at 12 + (32 - 16) / 2 = 20. One taller than the icon sets
    // contentHeight itself and starts at the margin.
    const int textTop = kMargin + (contentHeight - textSize.cy) / 2;  // a short text stands beside the icon's middle
    layout.Controls.push_back(
        {TControlKind::Icon, "", kMargin, kMargin, kIconSize, kIconSize, kDialogIconId, csNone, {}, icon});
    layout.Controls.push_back(
        {TControlKind::Label, text, textLeft, textTop, textSize.cx, textSize.cy, kDialogTextId, csNone, {}, nullptr});
    AddButtons(layout, buttons, buttonsTop);
    return layout;
}

// Returns the id that closed the dialog. That can be IDCANCEL even when there is only an OK
// button, because TRunningDialog::Command accepts it without a matching control.
int ShowMessage(HWND owner, const std::string& caption, LPCSTR icon, const std::string& text,
                const std::vector<TButton>& buttons) {
    return ShowModalDialog(owner, MessageLayout(caption, icon, text, buttons));
}

}  // namespace

bool InputQuery(HWND owner, const std::string& caption, const std::string& prompt, std::string& value) {
    const SIZE promptSize = MeasureDialogText(prompt, ScreenWidthAt96Dpi() * 2 / 3);
    TDialogLayout layout;
    layout.Caption = caption;
    layout.ClientWidth = std::max<int>(promptSize.cx + 2 * kMargin, kInputMinWidth);
    // With a prompt 16 high, the edit field starts at 12 + 16 + 6 = 34, the buttons at 34 + 21 +
    // 16 = 71, and the client height is 71 + 25 + 12 = 108.
    const int editTop = kMargin + promptSize.cy + kPromptGap;
    const int buttonsTop = editTop + kEditHeight + kButtonRowGap;
    layout.ClientHeight = buttonsTop + kButtonHeight + kMargin;
    layout.Controls.push_back({TControlKind::Label,
                               prompt,
                               kMargin,
                               kMargin,
                               promptSize.cx,
                               promptSize.cy,
                               kDialogTextId,
                               csNone,
                               {},
                               nullptr});
    layout.Controls.push_back({TControlKind::Edit,
                               value,
                               kMargin,
                               editTop,
                               layout.ClientWidth - 2 * kMargin,
                               kEditHeight,
                               kDialogEditId,
                               csTabStop | csGroup,
                               {},
                               nullptr});
    AddButtons(layout, {{"OK", IDOK}, {"Cancel", IDCANCEL}}, buttonsTop);

    // Holds the text apart from value until the dialog has ended with OK. The handler below refers
    // to it, which works because ShowModalDialog returns only after the dialog has closed.
    std::string entered;
    TDialogEvents events;
    // Runs once the controls have their fonts and places. Because it sets the focus itself,
    // Initialise returns FALSE and the dialog manager leaves focus and selection alone.
    events.OnShow = [](HWND dialog) {
        HWND edit = GetDlgItem(dialog, kDialogEditId);
        SendMessageW(edit, EM_LIMITTEXT, kEditLimit, 0);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
    };
    // Called before EndDialog, while the edit control still exists; its text could not be read
    // after ShowModalDialog returns.
    events.OnClose = [&entered](HWND dialog, int result) {
        if (result != IDOK) return;
        HWND edit = GetDlgItem(dialog, kDialogEditId);
        // The extra character is room for the terminating null that GetWindowTextW writes. For
        // "abc" the buffer holds 4, the call returns 3, and the resize drops the null.
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
        entered = WideToGbk(text);
    };
    if (ShowModalDialog(owner, layout, events) != IDOK) return false;
    value = entered;
    return true;
}

void ShowInformation(HWND owner, const std::string& text) {
    ShowMessage(owner, "Information", IDI_INFORMATION, text, {{"OK", IDOK}});
}

// Comparing with IDOK makes every other way of closing the dialog count as a refusal.
bool ConfirmWarning(HWND owner, const std::string& text) {
    return ShowMessage(owner, "Warning", IDI_WARNING, text, {{"OK", IDOK}, {"Cancel", IDCANCEL}}) == IDOK;
}

// Throws if the dialog cannot be shown; Application::ShowException catches that and falls back to
// the system's message box.
void ShowErrorBox(HWND owner, const std::string& message) {
    ShowMessage(owner, Application::Title(), IDI_ERROR, ErrorBoxText(message), {{"OK", IDOK}});
}
