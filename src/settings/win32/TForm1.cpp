/*
 * Shows a modal dialog with two radio buttons and turns the checked one into level 1 or 0. The
 * starting level travels through FLevel to the OnShow handler, and the answer comes back through
 * FChosenLevel, which Button1Click fills before ShowSignalDialog reads it.
 */
#include "settings/win32/TForm1.h"

#include "common/win32/TDialog.h"

namespace {
constexpr COLORREF kRed = RGB(255, 0, 0);
}  // namespace

bool TForm1::ShowModal(HWND owner) {
    TDialogLayout layout;
    layout.Caption = "电信信号强弱设置";
    layout.ClientWidth = 325;
    layout.ClientHeight = 117;
    layout.ScreenPosition = POINT{299, 268};
    layout.CaptionButtons = false;
    const TDialogFont labelFont{"MS Sans Serif", -13, true, kRed};
    layout.Controls = {
        {TControlKind::Label, "如果来电号码正常，无需改变设置", 8, 8, 273, 16, kLabel1, csNone, labelFont, nullptr},
        {TControlKind::RadioButton, "来电信号较强", 42, 40, 89, 17, kRb1, csTabStop | csGroup, {}, nullptr},
        {TControlKind::RadioButton, "来电信号较弱", 186, 40, 97, 17, kRb2, csTabStop, {}, nullptr},
        {TControlKind::PushButton, "确定", 125, 80, 75, 25, kButton1, csTabStop | csGroup, {}, nullptr},
    };

    TDialogEvents events;
    events.OnShow = [this](HWND dialog) { CheckRadioButton(dialog, kRb1, kRb2, FLevel == 1 ? kRb1 : kRb2); };
    // The buttons are read here, while there is a dialog handle to ask; any result other than
    // kButton1 leaves FChosenLevel untouched.
    events.OnClose = [this](HWND dialog, int result) {
        if (result == kButton1) Button1Click(dialog);
    };
    return ShowModalDialog(owner, layout, events) == kButton1;
}

// With kRb1 unchecked the level is 0, without asking kRb2.
void TForm1::Button1Click(HWND dialog) { FChosenLevel = IsDlgButtonChecked(dialog, kRb1) == BST_CHECKED ? 1 : 0; }

int ShowSignalDialog(HWND owner, int level) {
    TForm1 form(level);
    return form.ShowModal(owner) ? form.FChosenLevel : level;
}
