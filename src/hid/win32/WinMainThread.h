#pragma once
// Hands worker calls to the main thread through its message dispatch: a worker sends a
// message to a hidden window of the main thread, which runs the call in its window
// procedure. Waits of the main thread keep dispatching such sent messages.
#include <windows.h>

#include "common/win32/Handles.h"
#include "hid/MainThread.h"

class TWinMainThread : public IMainThread {
public:
    // Made and destroyed on the main thread. Throws TWindowsError when the system refuses the
    // window or the event that the hand-off needs.
    TWinMainThread();
    ~TWinMainThread() override;
    TWinMainThread(const TWinMainThread&) = delete;
    TWinMainThread& operator=(const TWinMainThread&) = delete;

    bool Run(const std::function<void()>& call) override;
    void WaitDispatching(const std::function<bool()>& ended) override;
    void Wake() override;
    void Close() override;

    HWND Window() const { return FWindow.Get(); }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    THandle FWake;
    TWindowHandle FWindow;  // goes first: workers still sending get 0, the call did not run
    bool FClosed = false;   // main thread only
};
