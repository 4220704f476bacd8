#include "app/win32/TMainWindow.h"

#include <utility>

#include "common/win32/Application.h"
#include "common/win32/ObjectWindow.h"
#include "common/win32/Text.h"

TMainWindow::TMainWindow(TMailboxFactory newMailbox, THidPorts hid)
    : FForm(*this, FErrors, std::move(newMailbox), std::move(hid)) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &ObjectWindowProcedure<TMainWindow, DefWindowProcW>;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    const std::wstring caption = GbkToWide(Application::Title());
    FHandle = CreateWindowExW(0, kWindowClass, caption.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                              320, 240, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    Application::Guarded([this] {
        FForm.FormCreate(this);
        return LRESULT{0};
    });
}

TMainWindow::~TMainWindow() {
    if (FHandle != nullptr) DestroyWindow(FHandle);
}

bool TMainWindow::IsVisible() const { return FHandle != nullptr && IsWindowVisible(FHandle); }

void TMainWindow::AddLogLine(const std::string& text) { FLogLines.push_back(text); }

void TMainWindow::SetDialTestEnabled(bool enabled) { FDialTestEnabled = enabled; }

void TMainWindow::ShowBoxState(bool present) { FShownBoxState = present; }

void TMainWindow::StartHangUpTimer() { SetTimer(FHandle, kTimer1, kTimer1Interval, nullptr); }

void TMainWindow::StopHangUpTimer() { KillTimer(FHandle, kTimer1); }

LRESULT TMainWindow::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam != kTimer1) break;
            FForm.Timer1Timer();
            return 0;
        case WM_CLOSE:
            FForm.FormClose(this);
            DestroyWindow(FHandle);
            return 0;
        case WM_DESTROY:
            FHandle = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(FHandle, message, wParam, lParam);
}
