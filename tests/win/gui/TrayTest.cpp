// What a person sees and does with CallMonitor's tray icon, its menu and its windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TrayProgram.h"
#include "app/MenuTexts.h"

#include <cstdlib>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Only the right button's release opens the menu; a click elsewhere closes it.
TEST_F(TrayProgram, RightClickOpensTheMenuLeftAndDoubleClicksOpenNothing) {
    ClickAt(Centre(Icon), TMouseButton::Left);
    ClickAt(Centre(Icon), TMouseButton::Left, 2);
    // The tray hands the clicks over in order: once the menu is open the others were seen.
    const HWND menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_THAT(VisibleWindows(Pid()), ElementsAre(menu));

    // A click that comes before the menu's own loop has taken the mouse goes to the screen
    // behind it and is lost (seen with the program under emulation on a busy machine): one
    // that closes nothing is harmless, so click again until the menu has gone.
    const RECT shown = ScreenRect(menu);
    EXPECT_TRUE(WaitUntil([&] {
        ClickAt({shown.right + 100, shown.bottom + 100}, TMouseButton::Left);
        return WaitUntil([this] { return VisibleWindows(Pid()).empty(); }, 5000);
    })) << "the menu stayed open";
}

// The icon's heart and tip tell whether a box is there; without one the box-bound entries
// are greyed, a box enables them, pulling it out greys them again.
TEST_F(TrayProgram, IconTipAndEntriesFollowTheBoxState) {
    struct TState {
        const char* Name;
        std::string Tip;
        bool Box;
        THeart Heart;
    };
    const TState states[] = {{"at start", kTitle, false, THeart::Grey},
                             {"with a box", kBoxTip, true, THeart::OrangeRed},
                             {"pulled out", kNoBoxTip, false, THeart::Grey}};
    for (const TState& state : states) {
        SCOPED_TRACE(state.Name);
        if (state.Box) {
            ASSERT_NO_FATAL_FAILURE(PlugBox());
        }
        if (&state == &states[2]) {
            ASSERT_NO_FATAL_FAILURE(UnplugBox());
        }

        MoveMouseTo({Icon.right + 300, Icon.bottom + 300});
        THeart shown = THeart::Unclear;
        EXPECT_TRUE(WaitUntil([&] { return (shown = ShownHeart()) == state.Heart; }))
            << "the heart shows as " << static_cast<int>(shown);
        EXPECT_TRUE(TipBecomes(state.Tip));

        const HWND menu = OpenMenu();
        ASSERT_NE(menu, nullptr);
        for (const TMenuEntryIndex entry : {kCallTest, kDialTest, kSignalLevel})
            EXPECT_EQ(ShowsEnabled(menu, entry), state.Box) << kEntryNames[entry];
        for (const TMenuEntryIndex entry : {kOutsideLine, kShowWindow, kCallJournal, kHelp, kExit})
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

// The incoming-call test hands what is typed to the CRM as a caller's number, an empty field
// too; Cancel hands over nothing.
TEST_F(TrayProgram, CallTestPassesTheTypedNumberOnOkOnly) {
    struct TCase {
        const char* Name;
        std::string Typed;
        std::string Button;
        bool Passed;
    };
    const TCase cases[] = {{"a number", "13800138000", "OK", true},
                           {"an empty field", "", "OK", true},
                           {"cancelled", "4444", "Cancel", false}};
    ASSERT_NO_FATAL_FAILURE(PlugBox());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Choose(kCallTest);
        const HWND dialog = AwaitDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(WindowText(dialog), kCallTestCaption);
        EXPECT_THAT(StaticTexts(dialog), Contains(std::string(kCallTestPrompt)));
        ASSERT_NO_FATAL_FAILURE(Enter(dialog, c.Typed));
        Press(dialog, c.Button);
        ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }));

        if (c.Passed) {
            EXPECT_EQ(Peer->WaitForRecord(kPatience), "\x01" + c.Typed);
        } else {
            // A call rung afterwards is the next thing the CRM hears.
            Ok("ring box1 5555");
            EXPECT_EQ(Peer->WaitForRecord(kPatience), std::optional<std::string>("\x01"
                                                                                 "5555"));
        }
    }
    EXPECT_FALSE(IsWindowVisible(MainWindow()));
}

// The dial test shows the log window and dials what is typed through the box: the outside
// line first, the number once the box has taken the line.
TEST_F(TrayProgram, DialTestShowsTheWindowAndTheBoxDials) {
    ASSERT_NO_FATAL_FAILURE(PlugBox());
    Choose(kDialTest);
    const HWND dialog = AwaitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(dialog), kDialTestCaption);
    EXPECT_THAT(StaticTexts(dialog), Contains(std::string(kDialTestPrompt)));
    ASSERT_NO_FATAL_FAILURE(Enter(dialog, "0,02864208800"));
    Press(dialog, "OK");
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }));

    const HWND window = MainWindow();
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(window); })) << "the log window is not shown";
    const std::string done = "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！";
    EXPECT_TRUE(Hears("\x04" + done));
    EXPECT_THAT(Ok("log box1"), StartsWith("ok\nATD0\nATD02864208800"));  // the hang-up follows later
    EXPECT_THAT(ListBoxLines(FindChild(window, L"ListBox")), Contains(done));
}

TEST_F(TrayProgram, HelpShowsItsTextUntilOk) {
    Choose(kHelp);
    const HWND dialog = AwaitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(dialog), "Information");
    EXPECT_THAT(StaticTexts(dialog), Contains(std::string(kHelpText)));
    Press(dialog, "OK");
    EXPECT_TRUE(WaitUntil([this] { return NoDialogOpen(); }));
    EXPECT_FALSE(IsWindowVisible(MainWindow()));
}

// Exit asks first: Cancel leaves the icon, the window and the box as they were; OK ends
// the program, the no-box record last.
TEST_F(TrayProgram, ExitAsksAndCancelLeavesAllAsItWas) {
    ASSERT_NO_FATAL_FAILURE(PlugBox());
    Choose(kShowWindow);
    const HWND window = MainWindow();
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(window); }));
    const RECT place = ScreenRect(window);

    Choose(kExit);
    HWND dialog = AwaitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(dialog), "Warning");
    EXPECT_THAT(StaticTexts(dialog), Contains(std::string(kExitQuestion)));
    Press(dialog, "Cancel");
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }));

    EXPECT_TRUE(IsWindowVisible(window));
    const RECT after = ScreenRect(window);
    EXPECT_TRUE(EqualRect(&place, &after));
    EXPECT_EQ(Peer->Request("\x03", kPatience), std::optional<std::string>("\x02"
                                                                           "1"));
    // An ending program still answers the query while it lets the box go; the icon's tip and
    // the process still running seconds later show that Cancel kept it.
    EXPECT_TRUE(TipBecomes(kBoxTip));
    EXPECT_FALSE(Program->Wait(0)) << "Cancel ended the program";

    Choose(kExit);
    dialog = AwaitDialog();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, "OK");
    ASSERT_TRUE(Program->Wait(kPatience)) << "the program did not end";
    EXPECT_EQ(Program->ExitCode(), 0u);
    EXPECT_EQ(Peer->Read(), "\x02"
                            "0");
    // The box hears of the handles that the program's end closed a moment later.
    EXPECT_TRUE(WaitUntil([this] { return Boxes.Status("box1").openHandles == 0; })) << "the box was not let go";
}

}  // namespace
