#pragma once
// A process's top-level windows as another thread or program sees them: found by class
// and caption, and waited for until they show.
#include <windows.h>

#include <string>
#include <vector>

#include "WaitUntil.h"

// The class of the system's dialogs: message boxes and dialogs made from a template.
inline constexpr const wchar_t* kDialogClass = L"#32770";

// Whether a window is of this class (nullptr: of any).
bool IsOfClass(HWND window, const wchar_t* windowClass);

// Top-level windows of a process (0: of any), of one class or of any (nullptr).
std::vector<HWND> TopLevelWindows(DWORD process, const wchar_t* windowClass = nullptr);
// The same, visible ones only.
std::vector<HWND> VisibleWindows(DWORD process, const wchar_t* windowClass = nullptr);

// The one visible top-level window of a class that the process shows within the deadline;
// nullptr when none shows, or several.
HWND AwaitWindow(DWORD process, const wchar_t* windowClass, DWORD timeoutMs = kPatience);
// The same for the process's dialog with this caption (empty: any). A dialog shows once its
// controls are made and filled, so what it shows can be read at once.
HWND AwaitDialog(DWORD process, const std::wstring& caption = {}, DWORD timeoutMs = kPatience);

// The text of a message box (its static control's).
std::wstring MessageBoxText(HWND box);
