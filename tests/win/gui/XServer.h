#pragma once
// What a test does through the X server that Wine draws on, as a person at the screen
// would: real mouse moves and clicks (xdotool), and the pixels that are shown (ImageMagick).
// Keys typed through X reach no Wine window when no window manager gives one the focus, so
// there is no typing here.
#include <windows.h>

#include <string>
#include <vector>

// Runs a Linux shell command from this Wine process and waits for its end. Wine starts
// Linux programs but gives them no pipe and the caller no handle to wait on, so the
// command's output and exit code come back through files.
struct TUnixResult {
    int ExitCode;
    std::string Output;
};
TUnixResult RunUnix(const std::string& shellCommand, DWORD timeoutMs = 30000);

enum class TMouseButton { Left = 1, Right = 3 };

// Moves the pointer to a screen point, then presses and releases a button there `count`
// times in a row (2 is a double click).
void ClickAt(POINT point, TMouseButton button, int count = 1);
void MoveMouseTo(POINT point);

// The colours of the pixels of a screen rectangle as the X server shows them, row by row.
std::vector<COLORREF> ScreenPixels(const RECT& rect);

// Saves a screen rectangle as a PNG file (a Linux path).
void SaveScreenshot(const RECT& rect, const std::string& unixPath);
