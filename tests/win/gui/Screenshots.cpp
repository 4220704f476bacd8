// Takes the pictures of the tray menu, the log window and the dialogs that README shows,
// from the screen as the X server shows it, each cut to what it shows plus a margin.
// Run by scripts/screenshots, not as a test; one TEST_F per scene, one Take per picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "TrayProgram.h"

namespace {

class Screenshot : public TrayProgram {
protected:
    // A rectangle of the screen with a margin around it, as far as the screen goes.
    void Take(RECT rect, const char* name) {
        InflateRect(&rect, kMargin, kMargin);
        TakeWhole(rect, name);
    }
    void TakeWhole(RECT rect, const char* name) {
        const char* directory = std::getenv("SCREENSHOT_DIR");
        ASSERT_NE(directory, nullptr) << "SCREENSHOT_DIR names the directory for the pictures";
        rect.left = std::max(rect.left, 0L);
        rect.top = std::max(rect.top, 0L);
        rect.right = std::min(rect.right, static_cast<LONG>(GetSystemMetrics(SM_CXSCREEN)));
        rect.bottom = std::min(rect.bottom, static_cast<LONG>(GetSystemMetrics(SM_CYSCREEN)));
        ASSERT_TRUE(Settled(rect)) << name << " kept changing";
        SaveScreenshot(rect, std::string(directory) + "/" + name + ".png");
    }

    // The tray's icon and the open menu below it, from the icon's top: the tray's caption
    // above it is Wine's own.
    void TakeMenu(const char* name) {
        const HWND menu = OpenMenu();
        ASSERT_NE(menu, nullptr);
        RECT both{};
        const RECT shown = ScreenRect(menu);
        UnionRect(&both, &Icon, &shown);
        RECT framed = both;
        InflateRect(&framed, kMargin, kMargin);
        framed.top = Icon.top;
        TakeWhole(framed, name);
        ClickAt({both.right + 200, both.bottom + 200}, TMouseButton::Left);
        ASSERT_TRUE(WaitUntil([this] { return VisibleWindows(Pid(), L"#32768").empty(); }));
    }

    // The dialog that a menu entry opens, with `typed` in its input field if it has one,
    // closed again with `button`.
    void TakeDialog(TMenuEntryIndex entry, const char* name, const std::string& button = "OK",
                    const std::string& typed = "") {
        Choose(entry);
        const HWND dialog = AwaitDialog();
        ASSERT_NE(dialog, nullptr);
        if (!typed.empty()) Enter(dialog, typed);
        const RECT shown = ScreenRect(dialog);
        MoveMouseTo({shown.right + 40, shown.bottom + 40});  // no button drawn as hovered
        Take(shown, name);
        Press(dialog, button);
        ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }));
    }

private:
    static constexpr LONG kMargin = 8;

    // Whether the pixels stop changing: a window or menu just opened may not be drawn whole.
    static bool Settled(const RECT& rect) {
        std::vector<COLORREF> before = ScreenPixels(rect);
        return WaitUntil([&] {
            std::vector<COLORREF> now = ScreenPixels(rect);
            const bool same = now == before;
            before = std::move(now);
            return same;
        });
    }
};

TEST_F(Screenshot, MenuWithoutAndWithABox) {
    TakeMenu("menu-no-box");
    ASSERT_NO_FATAL_FAILURE(PlugBox());
    TakeMenu("menu-box");
}

TEST_F(Screenshot, LogWindow) {
    ASSERT_NO_FATAL_FAILURE(PlugBox());
    Choose(kShowWindow);
    const HWND window = MainWindow();
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(window); }));
    const HWND log = FindChild(window, L"ListBox");
    ASSERT_NO_FATAL_FAILURE(Ring("13800138000"));
    Peer->Send("\x05"
               "028-64208800");
    ASSERT_TRUE(Hears("\x04"
                      "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！"));
    ASSERT_NO_FATAL_FAILURE(Ring("02864208800"));
    ASSERT_TRUE(WaitUntil([&] { return ListBoxLines(log).size() >= 3; }));
    Take(ScreenRect(window), "log-window");
}

TEST_F(Screenshot, Dialogs) {
    TakeDialog(kHelp, "help");
    TakeDialog(kExit, "exit-question", "Cancel");
    ASSERT_NO_FATAL_FAILURE(PlugBox());
    TakeDialog(kCallTest, "call-test", "Cancel", "13800138000");
    TakeDialog(kDialTest, "dial-test", "Cancel", "0,02864208800");
    // Cancelled and unchanged: nothing is written beside the program.
    TakeDialog(kOutsideLine, "outside-line", "Cancel", "0");
    TakeDialog(kSignalLevel, "signal-level", "确定");
}

}  // namespace
