#pragma once
// The signal-level dialog: the line's signal is strong (level 1) or weak (level 0).
#include <windows.h>

class TForm1 {
public:
    // Control ids, for whoever drives the dialog from outside (the tests).
    static constexpr int kLabel1 = 10;
    static constexpr int kRb1 = 11;      // "来电信号较强", level 1
    static constexpr int kRb2 = 12;      // "来电信号较弱", level 0
    static constexpr int kButton1 = 13;  // "确定": not IDOK, so that Enter does not press it

    // Preselects rb1 for level 1 and rb2 for any other value.
    explicit TForm1(int level) : FLevel(level) {}

    // Shows the dialog modally; true when it was closed through Button1.
    bool ShowModal(HWND owner);

    int FChosenLevel = 0;  // set by Button1Click

private:
    void Button1Click(HWND dialog);

    int FLevel;
};

// The level chosen through "确定"; any other way of closing the dialog (Escape, the window
// manager) returns level unchanged, so that a dismissal switches nothing.
int ShowSignalDialog(HWND owner, int level);
