#pragma once
// What another process can see of the programs on Wine's desktop: the notification area,
// top-level windows and their controls, texts as code page 936 bytes, list box lines.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "ProcessWindows.h"
#include "WaitUntil.h"

// Wine's notification area where no window manager offers one: a window of Wine's own
// ("Wine System Tray") with the icons in a row of square cells from its left edge.
HWND FindWineTray();
// The screen rectangle of an icon's cell, counted from the left; empty when there is no tray.
RECT TrayIconCell(int index);
// The text of the tooltip that Wine's tray shows now.
std::optional<std::string> ShownTrayTip();

// Window texts and list box lines read across processes, as code page 936 bytes.
std::string WindowText(HWND window);
std::vector<std::string> ListBoxLines(HWND listBox);
// The first child of a window with this class (nullptr: any) and text (936 bytes).
HWND FindChild(HWND parent, const wchar_t* windowClass, const std::optional<std::string>& text = std::nullopt);

RECT ScreenRect(HWND window);
POINT Centre(const RECT& rect);
