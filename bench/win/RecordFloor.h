#pragma once
// The floor of a record's way from the monitor to the CRM: one bare broadcast, posted by a
// process that owns no window (broadcast_floor.exe post) and timed where it arrives, at the
// CRM side's own window. It visits the session's windows in the order the monitor's record
// does, ends at the same window and wakes the same waiting thread, so what stays above it is
// what the monitor and the box add.
#include <windows.h>

#include <optional>

#include "ChildProcess.h"

class TRecordFloor {
public:
    // crmWindow is a window of this thread; `broadcasts` is how many Measure may ask for.
    TRecordFloor(const char* floorProgram, HWND crmWindow, int broadcasts);
    ~TRecordFloor();
    TRecordFloor(const TRecordFloor&) = delete;
    TRecordFloor& operator=(const TRecordFloor&) = delete;

    // Has one broadcast posted and runs this thread's messages until it arrives: its way in
    // ms, none when it has not come within timeoutMs.
    std::optional<double> Measure(DWORD timeoutMs);

private:
    static LRESULT CALLBACK Listen(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND FWindow;
    WNDPROC FOwnProcedure;  // the window's, for every other message
    UINT FPing;
    HANDLE FGo;
    TChildProcess FPoster;
    std::optional<double> FWay;
};
