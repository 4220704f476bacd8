#pragma once
// Where the entries of a popup menu lie in its window. Under Wine another process cannot
// read a menu, but the system lays the same entries out the same way in every process of
// a prefix: the same menu opened here shows where the program's entries are. The layout
// holds for the program's menu only while both windows have one size; tests check that.
#include <windows.h>

#include <vector>

class TMenuLayout {
public:
    // Opens the menu at the screen's corner, measures it and closes it.
    explicit TMenuLayout(HMENU menu);

    SIZE WindowSize() const { return FWindowSize; }
    // The screen rectangle of an entry of an open menu window with this layout, and its middle.
    RECT EntryRect(HWND menuWindow, std::size_t index) const;
    POINT EntryCentre(HWND menuWindow, std::size_t index) const;
    // Where an entry's caption begins, right of its image, from the entry's left edge.
    LONG CaptionOffset(std::size_t index) const { return FCaptionOffsets.at(index); }

private:
    static LRESULT CALLBACK Measure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HMENU FMenu;
    SIZE FWindowSize{};
    std::vector<RECT> FEntries;  // relative to the menu window's top-left corner
    std::vector<LONG> FCaptionOffsets;
};
