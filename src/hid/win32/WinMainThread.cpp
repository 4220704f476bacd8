/*
 * Carries a worker's call to the thread that owns a message-only window. Run sends the call's
 * address, WndProc executes it there, and the message result tells the worker whether it ran to
 * its end. WaitDispatching sleeps on the wake event and on sent messages together, so a worker
 * blocked in Run is still served while the main thread waits.
 */
#include "hid/win32/WinMainThread.h"

#include "common/win32/ObjectWindow.h"
#include "common/win32/WindowsError.h"

namespace {
constexpr const char* kWindowClass = "CallMonitorMainThread";
constexpr UINT kRunMessage = WM_APP + 1;
constexpr LRESULT kRan = 1;
}  // namespace

TWinMainThread::TWinMainThread() {
    FWake.Reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!FWake) throw TWindowsError("CreateEventA");
    FWindow.Reset(CreateHiddenObjectWindow(kWindowClass, this, 0, 0, HWND_MESSAGE));
    if (!FWindow) throw TWindowsError("CreateWindowExA");
}

TWinMainThread::~TWinMainThread() { FClosed = true; }

bool TWinMainThread::Run(const std::function<void()>& call) {
    // Passing an address is enough: SendMessageA returns only once the message is dealt with, so
    // call outlives its use.
    return SendMessageA(Window(), kRunMessage, 0, reinterpret_cast<LPARAM>(&call)) == kRan;
}

void TWinMainThread::WaitDispatching(const std::function<bool()>& ended) {
    for (;;) {
        // Peeking runs the messages other threads have sent to this one.
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        if (ended()) return;
        const HANDLE wake = FWake.Get();
        // The event resets itself only when a wait takes it, so a Wake that comes after the
        // ended() check still ends this wait.
        MsgWaitForMultipleObjectsEx(1, &wake, INFINITE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    }
}

void TWinMainThread::Wake() { SetEvent(FWake.Get()); }

void TWinMainThread::Close() { FClosed = true; }

LRESULT TWinMainThread::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kRunMessage) return DefWindowProcA(Window(), message, wParam, lParam);
    // After Close a call that still arrives is dropped, and its Run returns false.
    if (FClosed) return 0;
    try {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return kRan;
    } catch (...) {
        // The worker learns that its call failed; the exception stays here.
        return 0;
    }
}
