// What a person sees and does with CallMonitor's tray icon, its menu and its windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TrayProgram.h"

#include <cstdlib>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Only the right button's release opens the menu; a click elsewhere closes it.
TEST_F(TrayProgram, RightClickOpensTheMenuLeftAndDoubleClicksOpenNothing) {
    ClickAt(Centre(Icon), TMouseButton::Left);
    ClickAt(Centre(Icon), TMouseButton::Left, 2);
    // The tray hands the clicks over in order: once the menu is open the others were seen.
    const HWND menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_THAT(VisibleWindows(Pid()), ElementsAre(menu));

    const RECT shown = ScreenRect(menu);
    ClickAt({shown.right + 100, shown.bottom + 100}, TMouseButton::Left);
    EXPECT_TRUE(WaitUntil([this] { return VisibleWindows(Pid()).empty(); })) << "the menu stayed open";
}

// The tip tells whether a box is there; without one the box-bound entries are greyed, a
// box enables them, pulling it out greys them again.
TEST_F(TrayProgram, IconTipAndEntriesFollowTheBoxState) {
    struct TState {
        const char* Name;
        std::string Tip;
        bool Box;
    };
    const TState states[] = {{"at start", kTitle, false}, {"with a box", kBoxTip, true}, {"pulled out", kNoBoxTip, false}};
    for (const TState& state : states) {
        SCOPED_TRACE(state.Name);
        if (state.Box) {
            ASSERT_NO_FATAL_FAILURE(PlugBox());
        }
        if (&state == &states[2]) {
            ASSERT_NO_FATAL_FAILURE(UnplugBox());
        }

        EXPECT_TRUE(TipBecomes(state.Tip));

        const HWND menu = OpenMenu();
        ASSERT_NE(menu, nullptr);
        for (const TMenuEntryIndex entry : {kCallTest, kDialTest, kSignalLevel})
            EXPECT_EQ(ShowsEnabled(menu, entry), state.Box) << kEntryNames[entry];
        for (const TMenuEntryIndex entry : {kOutsideLine, kShowWindow, kHelp, kExit})
            EXPECT_TRUE(ShowsEnabled(menu, entry)) << kEntryNames[entry];
        ClickAt({Icon.right + 300, Icon.bottom + 300}, TMouseButton::Left);
        ASSERT_TRUE(WaitUntil([this] { return VisibleWindows(Pid(), L"#32768").empty(); }));
    }
}

// The log window: lines only while it is shown, kept through hiding, its moved position
// kept; clearing keeps the horizontal scroll extent.
TEST_F(TrayProgram, LogWindowKeepsItsLinesAndPlaceAndOnlyShownLinesArrive) {
    ASSERT_NO_FATAL_FAILURE(PlugBox());
    const HWND window = MainWindow();
    ASSERT_NE(window, nullptr);
    const HWND log = FindChild(window, L"ListBox");
    ASSERT_NE(log, nullptr);
    ASSERT_NO_FATAL_FAILURE(Ring("1111"));  // while hidden: no line

    Choose(kShowWindow);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(window); }));
    const RECT first = ScreenRect(window);
    const POINT screenCentre{GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2};
    EXPECT_LE(std::abs(Centre(first).x - screenCentre.x), 1);
    EXPECT_LE(std::abs(Centre(first).y - screenCentre.y), 1);
    ASSERT_NO_FATAL_FAILURE(Ring("2222"));
    ASSERT_TRUE(WaitUntil([&] { return !ListBoxLines(log).empty(); }));
    EXPECT_THAT(ListBoxLines(log), ElementsAre("2222"));

    // Without a window manager the caption cannot be dragged: the test moves the window.
    SetWindowPos(window, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(WaitUntil([&] { return ScreenRect(window).left == 40; }));
    const RECT moved = ScreenRect(window);
    ClickAt(Centre(ScreenRect(FindChild(window, L"Button", "关闭窗体"))), TMouseButton::Left);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(window); }));
    ASSERT_NO_FATAL_FAILURE(Ring("3333"));  // while hidden again: no line

    Choose(kShowWindow);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(window); }));
    EXPECT_EQ(ScreenRect(window).left, moved.left);
    EXPECT_EQ(ScreenRect(window).top, moved.top);
    EXPECT_THAT(ListBoxLines(log), ElementsAre("2222"));
}

TEST_F(TrayProgram, ClearingTheLogKeepsItsScrollExtent) {
    ASSERT_NO_FATAL_FAILURE(PlugBox());
    const HWND window = MainWindow();
    const HWND log = FindChild(window, L"ListBox");
    ASSERT_NE(log, nullptr);
    Choose(kShowWindow);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(window); }));

    // As long a number as a box's report buffer takes at once.
    ASSERT_NO_FATAL_FAILURE(Ring(std::string(25, '8')));
    ASSERT_TRUE(WaitUntil([&] { return ListBoxLines(log).size() == 1; }));
    const LRESULT extent = SendMessageW(log, LB_GETHORIZONTALEXTENT, 0, 0);

    ClickAt(Centre(ScreenRect(FindChild(window, L"Button", "清除记录"))), TMouseButton::Left);
    ASSERT_TRUE(WaitUntil([&] { return ListBoxLines(log).empty(); }));
    ASSERT_NO_FATAL_FAILURE(Ring("1"));
    ASSERT_TRUE(WaitUntil([&] { return ListBoxLines(log).size() == 1; }));
    EXPECT_THAT(ListBoxLines(log), ElementsAre("1"));
    EXPECT_EQ(SendMessageW(log, LB_GETHORIZONTALEXTENT, 0, 0), extent);
}

TEST_F(TrayProgram, HelpShowsItsTextUntilOk) {
    const std::string help =
        "1、来电显示需要硬件支持，若有需要请联系您购买产品的代理，需另行购买；\r\n"
        "2、如果已有硬件，请确认您的电话是否开通来电显示；\r\n"
        "3、如果公司使用了程控交换机，请确认该交换机是否支持来电显示；\r\n"
        "4、将来电显示硬件插入计算机USB端口（不需要安装驱动，只支持win2000及以上操作系统）；\r\n"
        "5、将电话线接入来电显示硬件其中一个端口，另外一个端口连接您的电话机；\r\n"
        "6、上述准备完成，请启动Zarvel来电监视，同时在【ZarvelCRM】内勾选来电显示选项；\r\n"
        "7、至此，系统来电显示功能开始工作：如果来电号码已存于客户联系人电话号码中，则弹出该客户信息，如果没有，"
        "则弹出客户新增界面。\r\n"
        "8、如果不是直拨电话，并需要在ZarvelCRM中使用拨号功能，请设置拨外线号码（拨号仅在II、III型来电盒中支持）\r\n"
        "9、如果想检查来电号码是否正常，可以选择【显示窗体】功能，里面能够直观确定\r\n"
        "10、由于距离电信局交换机距离不同，导致电信信号强弱不同，使得来电号码不正常，可以选择【来电信号强弱设置】"
        "功能，进行来电信号强弱设置";
    ASSERT_EQ(help.size(), 856u);

    Choose(kHelp);
    const HWND dialog = AwaitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(dialog), "Information");
    EXPECT_THAT(StaticTexts(dialog), Contains(help));
    Press(dialog, "OK");
    EXPECT_TRUE(WaitUntil([this] { return NoDialogOpen(); }));
    EXPECT_FALSE(IsWindowVisible(MainWindow()));
}

// Exit asks first: Cancel leaves the icon, the window and the box as they were; OK ends
// the program, the no-box record last.
TEST_F(TrayProgram, ExitAsksAndCancelLeavesAllAsItWas) {
    const std::string question = "如果退出程序，ZarvelCRM来电显示将无法使用，是否退出？";
    ASSERT_NO_FATAL_FAILURE(PlugBox());
    Choose(kShowWindow);
    const HWND window = MainWindow();
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(window); }));
    const RECT place = ScreenRect(window);

    Choose(kExit);
    HWND dialog = AwaitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(dialog), "Warning");
    EXPECT_THAT(StaticTexts(dialog), Contains(question));
    Press(dialog, "Cancel");
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }));

    EXPECT_FALSE(Program->Wait(0));
    EXPECT_TRUE(IsWindowVisible(window));
    const RECT after = ScreenRect(window);
    EXPECT_TRUE(EqualRect(&place, &after));
    EXPECT_EQ(Peer->Request("\x03", kPatience), std::optional<std::string>("\x02" "1"));
    EXPECT_TRUE(TipBecomes(kBoxTip));

    Choose(kExit);
    dialog = AwaitDialog();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, "OK");
    ASSERT_TRUE(Program->Wait(kPatience)) << "the program did not end";
    EXPECT_EQ(Program->ExitCode(), 0u);
    EXPECT_EQ(Peer->Read(), "\x02" "0");
    EXPECT_EQ(Boxes.Status("box1").openHandles, 0);
}

}  // namespace
