#include "hid/win32/WinMainThread.h"

#include "common/win32/ObjectWindow.h"

#include <stdexcept>

namespace {
constexpr const char* kWindowClass = "CallMonitorMainThread";
constexpr UINT kRunMessage = WM_APP + 1;
constexpr LRESULT kRan = 1;
}  // namespace

TWinMainThread::TWinMainThread() {
    FWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    FWindow = CreateHiddenObjectWindow(kWindowClass, this, 0, 0, HWND_MESSAGE);
    if (FWake == nullptr || FWindow == nullptr) {
        if (FWindow != nullptr) DestroyWindow(FWindow);
        if (FWake != nullptr) CloseHandle(FWake);
        throw std::runtime_error("the main thread's hand-off window cannot be made");
    }
}

TWinMainThread::~TWinMainThread() {
    FClosed = true;
    DestroyWindow(FWindow);  // workers still sending get 0: the call did not run
    CloseHandle(FWake);
}

bool TWinMainThread::Run(const std::function<void()>& call) {
    return SendMessageA(FWindow, kRunMessage, 0, reinterpret_cast<LPARAM>(&call)) == kRan;
}

void TWinMainThread::WaitDispatching(const std::function<bool()>& ended) {
    for (;;) {
        // Peeking runs the messages other threads have sent to this one.
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        if (ended()) return;
        MsgWaitForMultipleObjectsEx(1, &FWake, INFINITE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    }
}

void TWinMainThread::Wake() { SetEvent(FWake); }

void TWinMainThread::Close() { FClosed = true; }

LRESULT TWinMainThread::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kRunMessage) return DefWindowProcA(FWindow, message, wParam, lParam);
    if (FClosed) return 0;
    try {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return kRan;
    } catch (...) {
        // The worker learns that its call failed; the exception stays here.
        return 0;
    }
}
