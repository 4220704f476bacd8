// The test driver against a tray icon of its own: real X clicks find the icon, open its
// menu and choose an entry where the layout says it is; the tip is read back from Wine's
// tray. The tests of CallMonitor's tray rely on each of these steps.
#include <windows.h>
#include <gtest/gtest.h>
// after windows.h
#include <shellapi.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>

#include "Desktop.h"
#include "MenuLayout.h"
#include "XServer.h"
#include "common/win32/Text.h"

namespace {

constexpr UINT kTrayMessage = WM_APP + 10;
const std::string kTip = "驱动测试";
const char* const kEntries[] = {"第一项", nullptr, "第二项", "第三项"};  // nullptr: a separator

// The entries with 32 x 32 images, the command identifier of each its position + 1.
HMENU BuildMenu() {
    const HMENU menu = CreatePopupMenu();
    for (UINT index = 0; index < std::size(kEntries); ++index) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        std::wstring caption;
        if (kEntries[index] == nullptr) {
            item.fMask = MIIM_FTYPE;
            item.fType = MFT_SEPARATOR;
        } else {
            caption = GbkToWide(kEntries[index]);
            item.fMask = MIIM_STRING | MIIM_ID | MIIM_BITMAP;
            item.wID = index + 1;
            item.dwTypeData = caption.data();
            item.hbmpItem = CreateBitmap(32, 32, 1, 32, nullptr);
        }
        InsertMenuItemW(menu, index, TRUE, &item);
    }
    return menu;
}

// A tray program on a thread of its own: its icon opens a menu at the cursor on a right click.
class TrayProgram {
public:
    explicit TrayProgram(HMENU menu) : FMenu(menu), FThread([this] { Run(); }) {
        WaitUntil([this] { return FWindow.load() != nullptr; });
    }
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
    }

    HMENU FMenu;
    std::atomic<HWND> FWindow = nullptr;
    std::atomic<int> FChosen = -1;
    std::thread FThread;
};

TEST(Driver, ClicksTheTrayIconAndAMenuEntryAndReadsTheTip) {
    const HMENU entries = BuildMenu();
    const TMenuLayout layout(entries);
    TrayProgram program(entries);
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
    DestroyMenu(entries);
}

}  // namespace
