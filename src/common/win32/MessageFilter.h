#pragma once
// Windows Vista and later keep a message from a process of lower integrity out of an
// elevated process's windows unless the window lets it through. A monitor started as
// administrator must still hear the CRM, which is not elevated, and Explorer's
// "TaskbarCreated". Windows XP has no such filter; there is nothing to do.
#include <windows.h>

// The filter calls of this Windows, looked up at run time (either may be missing).
struct TMessageFilterCalls {
    // Windows 7 and later: for one window. action 1 = MSGFLT_ALLOW; the last argument is
    // an optional CHANGEFILTERSTRUCT.
    using ChangeWindowMessageFilterEx_t = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    // Windows Vista: for the whole process. action 1 = MSGFLT_ADD.
    using ChangeWindowMessageFilter_t = BOOL(WINAPI*)(UINT, DWORD);

    ChangeWindowMessageFilterEx_t ChangeWindowMessageFilterEx = nullptr;
    ChangeWindowMessageFilter_t ChangeWindowMessageFilter = nullptr;
};

// The calls that LetMessageThrough uses: user32's, unless a test has put others in place.
TMessageFilterCalls& MessageFilterCalls();

// Lets message from any process through to window: for that window where Windows can,
// for the process on Vista. True when the message gets through (always without a filter).
bool LetMessageThrough(HWND window, UINT message);
