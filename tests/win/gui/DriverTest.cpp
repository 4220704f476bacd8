// The test driver against a tray icon of its own: real X clicks find the icon, open its
// menu and choose an entry where the layout says it is; the tip is read back from Wine's
// tray. The tests of CallMonitor's tray rely on each of these steps.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <atomic>
#include <thread>

#include "Desktop.h"
#include "MenuLayout.h"
#include "XServer.h"
#include "common/win32/Text.h"

namespace {

constexpr UINT kTrayMessage = WM_APP + 10;
const std::string kTip = "驱动测试";
const std::vector<TMenuLayout::TEntry> kEntries = {{"第一项", 32}, {"", 0}, {"第二项", 32}, {"第三项", 32}};

// A tray program on a thread of its own: its icon opens kEntries at the cursor on a right click.
class TrayProgram {
public:
    TrayProgram() : FThread([this] { Run(); }) { WaitUntil([this] { return FWindow.load() != nullptr; }); }
    ~TrayProgram() {
        PostMessageW(FWindow, WM_CLOSE, 0, 0);
        FThread.join();
    }
    int Chosen() const { return FChosen; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<TrayProgram*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == kTrayMessage && lParam == WM_RBUTTONUP) {
            SetForegroundWindow(window);
            POINT cursor{};
            GetCursorPos(&cursor);
            self->FChosen = TrackPopupMenu(self->FMenu, TPM_RETURNCMD, cursor.x, cursor.y, 0, window, nullptr);
            PostMessageW(window, WM_NULL, 0, 0);
            return 0;
        }
        if (message == WM_DESTROY) PostQuitMessage(0);
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void Run() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"CallMonitorTestTrayProgram";
        RegisterClassW(&windowClass);
        const HWND window = CreateWindowW(windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                          windowClass.hInstance, nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        FMenu = CreatePopupMenu();
        for (std::size_t index = 0; index < kEntries.size(); ++index) {
            const std::wstring caption = GbkToWide(kEntries[index].Caption);
            if (caption.empty()) {
                AppendMenuW(FMenu, MF_SEPARATOR, 0, nullptr);
                continue;
            }
            AppendMenuW(FMenu, MF_STRING, index + 1, caption.c_str());
            MENUITEMINFOW image{};
            image.cbSize = sizeof image;
            image.fMask = MIIM_BITMAP;
            image.hbmpItem = CreateBitmap(32, 32, 1, 32, nullptr);
            SetMenuItemInfoW(FMenu, static_cast<UINT>(index), TRUE, &image);
        }
        NOTIFYICONDATAW icon{};
        icon.cbSize = sizeof icon;
        icon.hWnd = window;
        icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        icon.uCallbackMessage = kTrayMessage;
        icon.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32513));  // IDI_ERROR
        lstrcpynW(icon.szTip, GbkToWide(kTip).c_str(), 64);
        Shell_NotifyIconW(NIM_ADD, &icon);
        FWindow = window;

        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
        Shell_NotifyIconW(NIM_DELETE, &icon);
        DestroyMenu(FMenu);
    }

    std::atomic<HWND> FWindow = nullptr;
    HMENU FMenu = nullptr;
    std::atomic<int> FChosen = -1;
    std::thread FThread;
};

TEST(Driver, ClicksTheTrayIconAndAMenuEntryAndReadsTheTip) {
    TrayProgram program;
    ASSERT_TRUE(WaitUntil([] { return FindWineTray() != nullptr && IsWindowVisible(FindWineTray()); }));
    const RECT icon = TrayIconCell(0);

    // The icon's picture, the system's red error sign, is on the screen.
    ASSERT_TRUE(WaitUntil([&] {
        int red = 0;
        for (const COLORREF pixel : ScreenPixels(icon))
            if (GetRValue(pixel) > 150 && GetGValue(pixel) < 100 && GetBValue(pixel) < 100) ++red;
        return red > 20;
    }));

    MoveMouseTo(Centre(icon));
    std::optional<std::string> tip;
    EXPECT_TRUE(WaitUntil([&] { return (tip = ShownTrayTip()) == kTip; })) << tip.value_or("(no tip)");

    const TMenuLayout layout(kEntries);
    ClickAt(Centre(icon), TMouseButton::Right);
    const HWND menu = AwaitWindow(GetCurrentProcessId(), L"#32768");
    ASSERT_NE(menu, nullptr);
    const RECT shown = ScreenRect(menu);
    ASSERT_EQ(shown.right - shown.left, layout.WindowSize().cx);
    ASSERT_EQ(shown.bottom - shown.top, layout.WindowSize().cy);

    ClickAt(layout.EntryCentre(menu, 2), TMouseButton::Left);
    EXPECT_TRUE(WaitUntil([&] { return program.Chosen() != -1; }));
    EXPECT_EQ(program.Chosen(), 3);
    EXPECT_TRUE(WaitUntil([] { return VisibleWindows(GetCurrentProcessId(), L"#32768").empty(); }));
}

}  // namespace
