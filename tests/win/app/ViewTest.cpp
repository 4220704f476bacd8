// The main window as a person meets it: the tray icon's record, the popup menu built by the
// program's own code, and the log window. The window runs over a scripted HID system, so that
// a box can come and go.
#include <windows.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "ModalDeadline.h"
#include "ProcessWindows.h"
#include "app/win32/TMainWindow.h"
#include "app/win32/resource.h"
#include "common/win32/Application.h"
#include "common/win32/StandardDialogs.h"
#include "common/win32/Text.h"
#include "doubles/Doubles.h"
#include "doubles/HidDoubles.h"

namespace {

std::string Bytes(const char* data, std::size_t size) { return std::string(data, size); }

// One entry of a menu as Windows holds it.
struct TReadEntry {
    bool Separator = false;
    UINT Id = 0;
    std::string Caption;  // code page 936
    bool Enabled = false;
    HBITMAP Image = nullptr;
    const char* Hint = nullptr;
};

TReadEntry ReadEntry(HMENU menu, UINT position) {
    wchar_t caption[128] = {};
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_BITMAP | MIIM_DATA;
    item.dwTypeData = caption;
    item.cch = 128;
    EXPECT_TRUE(GetMenuItemInfoW(menu, position, TRUE, &item));
    TReadEntry entry;
    entry.Separator = (item.fType & MFT_SEPARATOR) != 0;
    entry.Id = item.wID;
    entry.Caption = WideToGbk(caption);
    entry.Enabled = (item.fState & MFS_GRAYED) == 0;
    entry.Image = item.hbmpItem;
    entry.Hint = reinterpret_cast<const char*>(item.dwItemData);
    return entry;
}

struct TExpectedEntry {
    UINT Command;         // the number a program posting the command uses
    const char* Caption;  // none: a separator
    const char* Hint;
    int Image;
};

// The menu as the user must see it, written out here rather than taken from the program.
const std::array<TExpectedEntry, 11> kExpectedMenu = {{
    {1004, "来电测试", "模拟有电话打进，ZarvelCRM来电功能是否正常", 4},
    {1007, "拨号测试", "拨外线请在外线号码和要拨电话号码之间以小写逗号,分割，如：0,028-64208800", 2},
    {1005, nullptr, nullptr, -1},
    {1008, "设置拨外线号码", nullptr, 3},
    {1010, "来电信号强弱设置",
     "用于各个地方传送电话号码的信号水平有强弱之分，如果不正确选择信号强弱，则无法获取正确的电话号码，如果能够获取正确的电话号码不需要改变设置",
     6},
    {1006, nullptr, nullptr, -1},
    {1009, "显示窗体", nullptr, 5},
    {1011, "通话记录", nullptr, 7},
    {1001, "帮 助", nullptr, 0},
    {1002, nullptr, nullptr, -1},
    {1003, "退 出", nullptr, 1},
}};

TEST(TrayMenu, EntriesCaptionsHintsAndImagesInOrder) {
    // The images come from the program's own resources.
    const HMODULE program = LoadLibraryExW(GbkToWide(CALLMONITOR_EXE).c_str(), nullptr,
                                           LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr);
    const bool hasImages = FindResourceW(program, MAKEINTRESOURCEW(IDB_MENU_IMAGE_0), MAKEINTRESOURCEW(2)) != nullptr;
    {
        const TTrayMenu menu(program);
        ASSERT_EQ(GetMenuItemCount(menu.Handle()), 11);
        for (UINT position = 0; position < kExpectedMenu.size(); ++position) {
            SCOPED_TRACE("entry " + std::to_string(position + 1));
            const TExpectedEntry& expected = kExpectedMenu[position];
            const TReadEntry entry = ReadEntry(menu.Handle(), position);
            EXPECT_EQ(entry.Id, expected.Command);
            EXPECT_TRUE(entry.Enabled);
            if (expected.Caption == nullptr) {
                EXPECT_TRUE(entry.Separator);
                continue;
            }
            EXPECT_FALSE(entry.Separator);
            EXPECT_EQ(entry.Caption, expected.Caption);
            EXPECT_EQ(entry.Caption.find('&'), std::string::npos);
            EXPECT_EQ(entry.Hint == nullptr ? "" : std::string(entry.Hint),
                      expected.Hint == nullptr ? "" : expected.Hint);
            if (!hasImages) continue;
            ASSERT_NE(entry.Image, nullptr);
            BITMAP image{};
            ASSERT_TRUE(GetObjectW(entry.Image, sizeof image, &image));
            EXPECT_EQ(image.bmWidth, 32);
            EXPECT_EQ(image.bmHeight, 32);
            // Each entry shows its own picture laid onto the menu's colour: what is opaque in
            // it stays as it is, what is transparent takes the menu's colour, never black.
            const HBITMAP own = static_cast<HBITMAP>(LoadImageW(
                program, MAKEINTRESOURCEW(IDB_MENU_IMAGE_0 + expected.Image), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
            BITMAP ownImage{};
            GetObjectW(own, sizeof ownImage, &ownImage);
            const COLORREF menuColour = GetSysColor(COLOR_MENU);
            const BYTE ground[] = {GetBValue(menuColour), GetGValue(menuColour), GetRValue(menuColour)};
            const auto* shown = static_cast<const BYTE*>(image.bmBits);
            const auto* source = static_cast<const BYTE*>(ownImage.bmBits);
            int opaque = 0, transparent = 0, wrong = 0;
            for (std::size_t at = 0; at < 32 * 32 * 4; at += 4) {
                const BYTE alpha = source[at + 3];
                opaque += alpha == 255;
                transparent += alpha == 0;
                const BYTE* const expectedColour = alpha == 255 ? source + at : alpha == 0 ? ground : nullptr;
                if (shown[at + 3] != 255) ++wrong;
                else if (expectedColour != nullptr && std::memcmp(shown + at, expectedColour, 3) != 0) ++wrong;
            }
            EXPECT_GT(opaque, 0);
            EXPECT_GT(transparent, 0);
            EXPECT_EQ(wrong, 0) << "pixels not as the picture on the menu's colour";
            DeleteObject(own);
        }
    }
    FreeLibrary(program);
}

// The tray record the shell receives, byte for byte: size, flags, callback, icon and tip.
void ExpectTrayRecord(const TTrayData& data, HWND window, HICON icon, const std::string& tip) {
    EXPECT_EQ(data.cbSize, NOTIFYICONDATAA_V1_SIZE);
    EXPECT_EQ(data.hWnd, window);
    EXPECT_EQ(data.uID, 0u);
    EXPECT_EQ(data.uFlags, 7u);
    EXPECT_EQ(data.uCallbackMessage, 0x800Au);
    EXPECT_EQ(data.hIcon, icon);
    std::string field = tip;
    field.resize(64, '\0');
    EXPECT_EQ(Bytes(data.szTip, 64), field);
}

// The main window over a scripted HID system, and the CRM mailbox in memory.
class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Application::SetTitle("ZarvelCRM来电监视"); }

    MainWindow() {
        Window = std::make_unique<TMainWindow>(MemoryMailboxes(Mailbox),
                                               THidPorts{Os, Main, std::make_shared<TThreadErrors>()});
        Os->DeliverPosted();  // the first scan, from the message loop
    }
    ~MainWindow() override {
        Window.reset();
        MSG quit;  // the closed window's WM_QUIT would end the next test's dialogs
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    void Notice() { Os->WatchTarget->WatchWindowProc(kWmDeviceChange, kDbtDevNodesChanged, 0); }
    void PlugBox() {
        Os->Plug({7, BoxPath("box7")});
        Notice();
    }
    void UnplugBox() {
        Os->Unplug(7);
        Notice();
    }
    // Opens the menu as far as the window readies its entries, and reads which are enabled.
    std::string EnabledEntries() {
        const HMENU menu = Window->TrayMenu().Handle();
        SendMessageW(Window->Window(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
        std::string enabled;
        for (UINT position = 0; position < kExpectedMenu.size(); ++position) {
            const TReadEntry entry = ReadEntry(menu, position);
            enabled += entry.Separator ? '-' : entry.Enabled ? '+' : '.';
        }
        return enabled;
    }
    HICON Held(int id) const {
        return reinterpret_cast<HICON>(SendDlgItemMessageW(Window->Window(), id, STM_GETICON, 0, 0));
    }

    std::shared_ptr<TFakeHidOs> Os = std::make_shared<TFakeHidOs>();
    std::shared_ptr<TQueueMainThread> Main = std::make_shared<TQueueMainThread>();
    TMemoryMailbox* Mailbox = nullptr;
    std::unique_ptr<TMainWindow> Window;
};

constexpr int kLogList = 102, kCloseButton = 103, kClearButton = 104, kBoxPicture = 105, kNoBoxPicture = 106;

// Entries in menu order, separators as '-': incoming-call test, dial test, -, outside-line number, signal level, -,
// show window, call journal, help, -, exit.
TEST_F(MainWindow, MenuStatesAndTrayFollowTheBox) {
    const HWND window = Window->Window();
    EXPECT_EQ(EnabledEntries(), "..-+.-+++-+");
    ExpectTrayRecord(Window->Tray().Data(), window, Held(kNoBoxPicture), "ZarvelCRM来电监视");

    PlugBox();
    EXPECT_TRUE(Window->Monitor().BoxPresent());
    EXPECT_EQ(EnabledEntries(), "++-++-+++-+");
    ExpectTrayRecord(Window->Tray().Data(), window, Held(kBoxPicture), "ZarvelCRM来电监视：来电盒有效");
    EXPECT_EQ(std::wstring(WideTrayData(Window->Tray().Data()).szTip), L"ZarvelCRM来电监视：来电盒有效");

    UnplugBox();
    EXPECT_EQ(EnabledEntries(), "..-+.-+++-+");
    ExpectTrayRecord(Window->Tray().Data(), window, Held(kNoBoxPicture), "ZarvelCRM来电监视：来电盒无效");
    EXPECT_EQ(std::wstring(WideTrayData(Window->Tray().Data()).szTip), L"ZarvelCRM来电监视：来电盒无效");
}

// Whether the shell holds the window's icon now: only an icon it holds can be changed.
bool ShellHoldsIcon(const TTrayData& data) {
    NOTIFYICONDATAW wide = WideTrayData(data);
    return Shell_NotifyIconW(NIM_MODIFY, &wide) != FALSE;
}

TEST_F(MainWindow, TrayIconComesBackWhenTheShellRestarts) {
    const TTrayData data = Window->Tray().Data();
    ASSERT_TRUE(ShellHoldsIcon(data));
    NOTIFYICONDATAW gone = WideTrayData(data);
    Shell_NotifyIconW(NIM_DELETE, &gone);  // what a restarted shell has forgotten
    ASSERT_FALSE(ShellHoldsIcon(data));

    SendMessageW(Window->Window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(ShellHoldsIcon(data));

    // After the close the icon stays removed, whatever the shell does.
    Window->Monitor().Close();
    EXPECT_FALSE(ShellHoldsIcon(data));
    SendMessageW(Window->Window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_FALSE(ShellHoldsIcon(data));
}

int Scaled(int pixels) {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return MulDiv(pixels, dpi, 96);
}

std::wstring TextOf(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// The room a control's text takes on one line in the control's own font.
SIZE TextRoom(HWND control) {
    const HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    const std::wstring text = TextOf(control);
    RECT needed{};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return {needed.right, needed.bottom};
}

struct TControlCase {
    int Id;
    const wchar_t* Class;
    const wchar_t* Text;
    RECT Bounds;  // left, top, width, height at 96 DPI
    bool Visible;
};

TEST_F(MainWindow, LaysOutTheWindowAndItsControls) {
    const HWND window = Window->Window();
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(TextOf(window), L"ZarvelCRM来电监视");
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_EQ(style & (WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, Scaled(362));
    EXPECT_EQ(client.bottom, Scaled(329));

    const TControlCase controls[] = {
        {101, L"Static", L"拨号记录：", {8, 8, 60, 13}, true},
        {kLogList, L"ListBox", L"", {8, 32, 249, 289}, true},
        {kCloseButton, L"Button", L"关闭窗体", {272, 72, 75, 25}, true},
        {kClearButton, L"Button", L"清除记录", {272, 32, 75, 25}, true},
        {kBoxPicture, L"Static", L"", {64, 64, 0, 0}, false},
        {kNoBoxPicture, L"Static", L"", {64, 136, 0, 0}, false},
    };
    for (const TControlCase& expected : controls) {
        SCOPED_TRACE(expected.Id);
        const HWND control = GetDlgItem(window, expected.Id);
        ASSERT_NE(control, nullptr);
        wchar_t className[64] = {};
        GetClassNameW(control, className, 64);
        EXPECT_EQ(_wcsicmp(className, expected.Class), 0) << className;
        EXPECT_EQ(TextOf(control), expected.Text);
        EXPECT_EQ((GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0, expected.Visible);
        RECT bounds{};
        GetWindowRect(control, &bounds);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&bounds), 2);
        EXPECT_EQ(bounds.left, Scaled(expected.Bounds.left));
        EXPECT_EQ(bounds.top, Scaled(expected.Bounds.top));
        if (expected.Bounds.right == 0) continue;  // sized to its picture
        EXPECT_EQ(bounds.right - bounds.left, Scaled(expected.Bounds.right));
        EXPECT_EQ(bounds.bottom - bounds.top, Scaled(expected.Bounds.bottom));
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
        EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
        EXPECT_EQ(font.lfHeight, -Scaled(11));
        // Nothing clipped: the text fits its control, and the control the window.
        RECT inside{};
        GetClientRect(control, &inside);
        const SIZE room = TextRoom(control);
        EXPECT_LE(room.cx, inside.right) << "wide";
        EXPECT_LE(room.cy, inside.bottom) << "high";
        EXPECT_LE(bounds.right, client.right);
        EXPECT_LE(bounds.bottom, client.bottom);
    }

    const HWND list = GetDlgItem(window, kLogList);
    const LONG_PTR listStyle = GetWindowLongPtrW(list, GWL_STYLE);
    EXPECT_EQ(listStyle & (LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), Scaled(13));

    // Tab visits the list, the close button, the clear button, and round again.
    EXPECT_EQ(GetNextDlgTabItem(window, list, FALSE), GetDlgItem(window, kCloseButton));
    EXPECT_EQ(GetNextDlgTabItem(window, GetDlgItem(window, kCloseButton), FALSE), GetDlgItem(window, kClearButton));
    EXPECT_EQ(GetNextDlgTabItem(window, GetDlgItem(window, kClearButton), FALSE), list);
}

// The log window with a box plugged in, whose lines are what the log shows.
class LogWindow : public MainWindow {
protected:
    LogWindow() { PlugBox(); }

    // The box says a line, a character a report, and the monitor takes each report in before the next comes.
    void BoxSays(const std::string& line) {
        for (const char c : line + "\r\n") {
            const int completed = Os->Counter("completed");
            Os->Complete({kTextReportId, static_cast<std::uint8_t>(c), 0, 0, 0, 0, 0, 0, 0});
            ASSERT_TRUE(Main->PumpUntil([&] { return Os->Counter("completed") != completed && Os->ReaderIdle(); }))
                << "the box's reader no longer takes reports";
        }
    }
    std::vector<std::string> Lines() const {
        const HWND list = GetDlgItem(Window->Window(), kLogList);
        std::vector<std::string> lines;
        const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT index = 0; index < count; ++index) {
            std::wstring line(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, index, 0)), L'\0');
            SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(line.data()));
            lines.push_back(WideToGbk(line));
        }
        return lines;
    }
    LRESULT Extent() const { return SendDlgItemMessageW(Window->Window(), kLogList, LB_GETHORIZONTALEXTENT, 0, 0); }
    LRESULT Selected() const { return SendDlgItemMessageW(Window->Window(), kLogList, LB_GETCURSEL, 0, 0); }
    // The width of a line in the list's font, in pixels.
    LONG Width(const std::string& line) const {
        const HWND list = GetDlgItem(Window->Window(), kLogList);
        const HDC dc = GetDC(list);
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
        const std::wstring wide = GbkToWide(line);
        SIZE size{};
        GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        ReleaseDC(list, dc);
        return size.cx;
    }
    void Click(int button) { SendDlgItemMessageW(Window->Window(), button, BM_CLICK, 0, 0); }
    RECT Frame() const {
        RECT frame{};
        GetWindowRect(Window->Window(), &frame);
        return frame;
    }
};

// The log's lines, each selected as it comes: a dial the box confirms, its hang-up, and a
// caller's number.
const std::string kDialDone = "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！";
const std::string kHungUp = "挂机成功";

TEST_F(LogWindow, LinesArriveOnlyWhileShownAndStayThroughHiding) {
    BoxSays("ATN13800138000");
    Window->Monitor().ShowLogWindow();
    ASSERT_TRUE(IsWindowVisible(Window->Window()));
    Window->Monitor().Dial("123", TDialOrigin::Menu);
    BoxSays("ATDOK");
    BoxSays("ATHOK");
    EXPECT_EQ(Lines(), (std::vector<std::string>{kDialDone, kHungUp}));
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(Extent(), Width(kDialDone) + 16);

    Click(kCloseButton);
    EXPECT_FALSE(IsWindowVisible(Window->Window()));
    BoxSays("ATN13800138000");
    Window->Monitor().ShowLogWindow();
    EXPECT_EQ(Lines(), (std::vector<std::string>{kDialDone, kHungUp}));
}

// The scroll range only grows: clearing keeps it, and a short line does not shrink it.
TEST_F(LogWindow, ClearingKeepsTheScrollRange) {
    Window->Monitor().ShowLogWindow();
    Window->Monitor().Dial("123", TDialOrigin::Menu);
    BoxSays("ATDOK");
    const LRESULT wide = Extent();
    EXPECT_EQ(wide, Width(kDialDone) + 16);

    Click(kClearButton);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(Extent(), wide);
    BoxSays("ATN1");
    EXPECT_EQ(Lines(), std::vector<std::string>{"1"});
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Extent(), wide);
}

// A change of the tray icon that the shell refuses is told in the log, once however often the
// timer tries it again; after the shell has taken the icon back, a new refusal is told again.
TEST_F(LogWindow, RefusedTrayChangeIsLoggedOnceUntilTheShellTakesTheIconAgain) {
    Window->Monitor().ShowLogWindow();
    const auto forgetIcon = [&] {  // as a shell that lost its icons
        NOTIFYICONDATAW gone = WideTrayData(Window->Tray().Data());
        ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &gone));
    };
    const std::string refused = "Shell_NotifyIconW(NIM_MODIFY): [";
    const auto refusals = [&] {
        std::vector<std::string> told;
        for (const std::string& line : Lines())
            if (line.rfind(refused, 0) == 0) told.push_back(line);
        return told;
    };

    forgetIcon();
    UnplugBox();
    ASSERT_EQ(refusals().size(), 1u);
    EXPECT_GT(refusals()[0].size(), refused.size() + 3) << "the code and the system's text follow";
    EXPECT_EQ(refusals()[0].find_first_of("\r\n"), std::string::npos);
    for (int retry = 0; retry < 2; ++retry) SendMessageW(Window->Window(), WM_TIMER, TTrayIcon::kRetryTimer, 0);
    EXPECT_EQ(refusals().size(), 1u);

    SendMessageW(Window->Window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    ASSERT_TRUE(ShellHoldsIcon(Window->Tray().Data()));
    forgetIcon();
    PlugBox();
    EXPECT_EQ(refusals().size(), 2u);
}

TEST_F(LogWindow, FirstShowingCentresLaterOnesKeepTheMovedPlace) {
    Window->Monitor().ShowLogWindow();
    const RECT centred = Frame();
    EXPECT_EQ(centred.left, (GetSystemMetrics(SM_CXSCREEN) - (centred.right - centred.left)) / 2);
    EXPECT_EQ(centred.top, (GetSystemMetrics(SM_CYSCREEN) - (centred.bottom - centred.top)) / 2);

    SetWindowPos(Window->Window(), nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);  // the user moves it
    Click(kCloseButton);
    Window->Monitor().ShowLogWindow();
    EXPECT_EQ(Frame().left, 20);
    EXPECT_EQ(Frame().top, 30);
}

// Waits for a dialog with this caption, types text into its edit field (none: leaves it)
// and presses the button; returns whether the dialog came.
bool AnswerDialog(const std::wstring& caption, const wchar_t* text, int button) {
    const HWND dialog = AwaitDialog(GetCurrentProcessId(), caption);
    if (dialog == nullptr) return false;
    if (text != nullptr) SetDlgItemTextW(dialog, kDialogEditId, text);
    PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(button), 0);
    return true;
}

// A menu command that opens a dialog, which another thread answers; a dialog still open at
// the deadline fails the test and is closed.
void RunDialogCommand(HWND window, WPARAM command) {
    const TModalDeadline deadline("the dialog of command " + std::to_string(command));
    SendMessageW(window, WM_COMMAND, command, 0);
}

// The tests' input dialogs open from the menu commands and their answers reach the CRM and the box.
TEST_F(MainWindow, IncomingCallTestSendsTheTypedNumberOnOkOnly) {
    PlugBox();
    bool answered = false;
    std::thread user([&] { answered = AnswerDialog(L"ZarvelCRM来电功能测试", L"13800138000", IDOK); });
    RunDialogCommand(Window->Window(), cmTestIncomingCall);
    user.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(Mailbox->ReadText(), "\x01"
                                   "13800138000");

    const std::size_t written = Mailbox->Written.size();
    user = std::thread([&] { answered = AnswerDialog(L"ZarvelCRM来电功能测试", L"1", IDCANCEL); });
    RunDialogCommand(Window->Window(), cmTestIncomingCall);
    user.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(Mailbox->Written.size(), written);
}

TEST_F(MainWindow, DialTestShowsTheWindowAndDialsTheTypedText) {
    PlugBox();
    bool answered = false;
    std::thread user([&] { answered = AnswerDialog(L"ZarvelCRM拨号功能测试", L"123", IDOK); });
    RunDialogCommand(Window->Window(), cmTestDial);
    user.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(IsWindowVisible(Window->Window()));
    std::string commands;
    for (const auto& report : Os->Features()) commands += static_cast<char>(report.at(1));
    EXPECT_EQ(commands, "ATD123\r\n");
}

TEST_F(MainWindow, ExitCancelledLeavesEverythingOkClosesTheWindow) {
    PlugBox();
    bool answered = false;
    std::thread user([&] { answered = AnswerDialog(L"Warning", nullptr, IDCANCEL); });
    RunDialogCommand(Window->Window(), cmExit);
    user.join();
    ASSERT_TRUE(answered);
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, Window->Window(), WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
    EXPECT_TRUE(Window->Monitor().BoxPresent());

    user = std::thread([&] { answered = AnswerDialog(L"Warning", nullptr, IDOK); });
    RunDialogCommand(Window->Window(), cmExit);
    user.join();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(PeekMessageW(&message, Window->Window(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
    DispatchMessageW(&message);
    EXPECT_EQ(Window->Window(), nullptr);
    EXPECT_EQ(Mailbox->ReadText(), "\x02"
                                   "0");
}

}  // namespace
