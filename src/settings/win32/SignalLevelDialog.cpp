/*
 * Builds the signal-level dialog from a layout and two event handlers and hands both to
 * ShowModalDialog. FLevel sets the radio button on showing; on closing through the OK button,
 * TakeChoice stores the new level in FChosenLevel, which ShowSignalDialog then returns.
 */
#include "settings/win32/SignalLevelDialog.h"

#include "common/win32/TDialog.h"

namespace {
constexpr COLORREF kRed = RGB(255, 0, 0);
}  // namespace

bool TSignalLevelDialog::ShowModal(HWND owner) {
    TDialogLayout layout;
    layout.Caption = "电信信号强弱设置";
    layout.ClientWidth = 325;
    layout.ClientHeight = 117;
    layout.ScreenPosition = POINT{299, 268};
    layout.CaptionButtons = false;
    const TDialogFont labelFont{"MS Sans Serif", -13, true, kRed};
    layout.Controls = {
        {TControlKind::Label, "如果来电号码正常，无需改变设置", 8, 8, 273, 16, kAdvice, csNone, labelFont, nullptr},
        {TControlKind::RadioButton, "来电信号较强", 42, 40, 89, 17, kStrongButton, csTabStop | csGroup, {}, nullptr},
        {TControlKind::RadioButton, "来电信号较弱", 186, 40, 97, 17, kWeakButton, csTabStop, {}, nullptr},
        {TControlKind::PushButton, "确定", 125, 80, 75, 25, kOkButton, csTabStop | csGroup, {}, nullptr},
    };

    TDialogEvents events;
    // The handlers capture this, which stays valid because ShowModal waits for the dialog to end.
    // CheckRadioButton clears the whole id range before checking one, so the two ids must stay
    // adjacent.
    events.OnShow = [this](HWND dialog) {
        CheckRadioButton(dialog, kStrongButton, kWeakButton, FLevel == 1 ? kStrongButton : kWeakButton);
    };
    events.OnClose = [this](HWND dialog, int result) {
        if (result == kOkButton) TakeChoice(dialog);
    };
    return ShowModalDialog(owner, layout, events) == kOkButton;
}

void TSignalLevelDialog::TakeChoice(HWND dialog) {
    FChosenLevel = IsDlgButtonChecked(dialog, kStrongButton) == BST_CHECKED ? 1 : 0;
}

int ShowSignalDialog(HWND owner, int level) {
    TSignalLevelDialog dialog(level);
    // FChosenLevel starts at 0, which is also a real level, so it counts only when ShowModal
    // returned true.
    return dialog.ShowModal(owner) ? dialog.FChosenLevel : level;
}
