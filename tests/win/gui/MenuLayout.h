#pragma once
// Where the entries of a popup menu lie in its window. Under Wine another process cannot
// read a menu, but the system lays the same entries out the same way in every process of
// a prefix: a copy opened here shows where the program's entries are. The layout holds
// for the program's menu only while both windows have one size; tests check that first.
#include <windows.h>

#include <string>
#include <vector>

class TMenuLayout {
public:
    struct TEntry {
        std::string Caption;  // code page 936; empty for a separator
        int ImageSide = 0;    // a square image beside the caption, 0 for none
    };

    explicit TMenuLayout(const std::vector<TEntry>& entries);

    SIZE WindowSize() const { return FWindowSize; }
    // The screen point in the middle of an entry of an open menu window with this layout.
    POINT EntryCentre(HWND menuWindow, std::size_t index) const;

private:
    static LRESULT CALLBACK Measure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HMENU FMenu = nullptr;
    SIZE FWindowSize{};
    std::vector<RECT> FEntries;  // relative to the menu window's top-left corner
};
