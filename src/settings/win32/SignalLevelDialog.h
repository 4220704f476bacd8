#pragma once
// The signal-level dialog: the line's signal is strong (level 1) or weak (level 0).
#include <windows.h>

class TSignalLevelDialog {
public:
    // Control ids, for whoever drives the dialog from outside (the tests).
    static constexpr int kAdvice = 10;        // "如果来电号码正常，无需改变设置"
    static constexpr int kStrongButton = 11;  // "来电信号较强", level 1
    static constexpr int kWeakButton = 12;    // "来电信号较弱", level 0
    static constexpr int kOkButton = 13;      // "确定": not IDOK, so that Enter does not press it

    // Preselects the strong level for level 1 and the weak level for any other value.
    explicit TSignalLevelDialog(int level) : FLevel(level) {}

    // Shows the dialog modally; true when it was closed through "确定".
    bool ShowModal(HWND owner);

    int FChosenLevel = 0;  // set by TakeChoice

private:
    void TakeChoice(HWND dialog);

    int FLevel;
};

// The level chosen through "确定"; any other way of closing the dialog (Escape, the window
// manager) returns level unchanged, so that a dismissal switches nothing.
int ShowSignalDialog(HWND owner, int level);
