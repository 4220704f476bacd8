// The two settings a person keeps, set through the tray menu of a copy of CallMonitor.exe
// that lies alone in its folder: the outside-line number (config.ini) and the line's
// signal level (Telconfig.ini), with boxsim as the box and the CRM listening.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Autostart.h"
#include "ProgramCopies.h"
#include "TrayProgram.h"
#include "UserSettings.h"
#include "common/win32/StandardDialogs.h"
#include "common/win32/TDialog.h"
#include "common/win32/Text.h"
#include "doubles/CaseName.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;

const std::string kDialled = "\x04"
                             "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！";

class SettingsDialogs : public TrayProgram {
protected:
    void SetUp() override {
        Copy = Copies.Copy(BuiltProgram(CALLMONITOR_EXE));
        ArrangeFiles();
        StartTray(Copy.wstring());
    }
    // The settings files as the test wants them before the program starts.
    virtual void ArrangeFiles() {}

    std::filesystem::path File(const char* name) const { return Copy.parent_path() / name; }

    // The commands the box has taken since the last call, once the monitor has served a
    // state query after them (so that nothing it was about to send is missed).
    std::vector<std::string> BoxCommands() {
        Peer->Send("\x03");
        EXPECT_TRUE(Hears("\x02"
                          "1"));
        return Boxes.Log("box1");
    }
    std::vector<std::string> DialRequest(const std::string& number) {
        Peer->Send("\x05" + number);
        EXPECT_TRUE(Hears(kDialled));
        return BoxCommands();
    }

    TUserSettings User;  // no copy of the user's outlives a test
    TProgramCopies Copies;
    std::filesystem::path Copy;
};

// The outside-line number: the input dialog opens with the current number all selected;
// every OK writes config.ini (created when missing), and the next dial request uses it.
struct OutsideLineCase {
    const char* Name;
    friend void PrintTo(const OutsideLineCase& row, std::ostream* os) { *os << row.Name; }
    std::optional<std::string> Before;  // config.ini before the start; none: no file
    std::string Shown;                  // the number the dialog opens with
    std::optional<std::string> Typed;   // none: confirmed as shown
    std::string After;                  // config.ini afterwards
    std::vector<std::string> Dialled;   // what the box takes for a dial request of 123
};

class OutsideLineDialog : public SettingsDialogs, public ::testing::WithParamInterface<OutsideLineCase> {
protected:
    void ArrangeFiles() override {
        if (GetParam().Before) WriteWholeFile(File("config.ini"), *GetParam().Before);
    }
};

TEST_P(OutsideLineDialog, EveryOkIsWrittenAndDialledWith) {
    ASSERT_NO_FATAL_FAILURE(PlugBox());
    Choose(kOutsideLine);
    const HWND dialog = AwaitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(dialog), "ZarvelCRM设置拨外线号码");
    EXPECT_THAT(StaticTexts(dialog), Contains("输入拨外线号码："));
    const HWND edit = GetDlgItem(dialog, kDialogEditId);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(WindowText(edit), GetParam().Shown);
    const auto selection = static_cast<DWORD>(SendMessageW(edit, EM_GETSEL, 0, 0));
    EXPECT_EQ(LOWORD(selection), 0u);
    EXPECT_EQ(HIWORD(selection), GetParam().Shown.size()) << "not all of the number is selected";

    if (GetParam().Typed)
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(GbkToWide(*GetParam().Typed).c_str()));
    Press(dialog, "OK");
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }));

    EXPECT_THAT(DialRequest("123"), ElementsAreArray(GetParam().Dialled));
    EXPECT_EQ(ReadWholeFile(File("config.ini")), GetParam().After);
}

const std::string kNumberZero = "[TelConfig]\r\nOutlineNumber=0\r\n";

INSTANTIATE_TEST_SUITE_P(
    Answers, OutsideLineDialog,
    ::testing::Values(
        OutsideLineCase{
            "NoFileConfirmedEmpty", std::nullopt, "", std::nullopt, "[TelConfig]\r\nOutlineNumber=\r\n", {"ATD123"}},
        OutsideLineCase{"NoFileNine", std::nullopt, "", "9", "[TelConfig]\r\nOutlineNumber=9\r\n", {"ATD9", "ATD123"}},
        OutsideLineCase{"Unchanged", kNumberZero, "0", std::nullopt, kNumberZero, {"ATD0", "ATD123"}},
        OutsideLineCase{"Emptied", kNumberZero, "0", "", "[TelConfig]\r\nOutlineNumber=\r\n", {"ATD123"}}),
    CaseName{});

// A config.ini that can be written neither beside the program nor as the user's own copy
// (here a folder holds its name in both places): the error box names the user's copy, the
// last place tried, and the typed number serves the dial requests all the same.
class UnwritableConfig : public SettingsDialogs {
protected:
    void ArrangeFiles() override {
        std::filesystem::create_directory(File("config.ini"));
        std::filesystem::create_directories(User.UserCopy("config.ini"));
    }
};

TEST_F(UnwritableConfig, ShowsTheErrorAndTheNumberStillApplies) {
    ASSERT_NO_FATAL_FAILURE(PlugBox());
    Choose(kOutsideLine);
    const HWND dialog = AwaitDialog();
    ASSERT_NE(dialog, nullptr);
    SendMessageW(GetDlgItem(dialog, kDialogEditId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"0"));
    Press(dialog, "OK");

    HWND errorBox = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<HWND> open = VisibleWindows(Pid(), kDialogClass);
        errorBox = open.size() == 1 && open[0] != dialog ? open[0] : nullptr;
        return errorBox != nullptr;
    })) << "no error box";
    EXPECT_EQ(WindowText(errorBox), kTitle);
    EXPECT_THAT(StaticTexts(errorBox),
                Contains("Unable to write to " + WideToGbk(User.UserCopy("config.ini").wstring()) + "."));
    Press(errorBox, "OK");
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }));

    EXPECT_TRUE(std::filesystem::is_directory(File("config.ini")));
    EXPECT_TRUE(std::filesystem::is_directory(User.UserCopy("config.ini")));
    EXPECT_THAT(DialRequest("123"), ElementsAreArray({"ATD0", "ATD123"}));
}

// A program in a folder whose name an English Windows' ANSI code page cannot spell: the
// program reaches its files by the path's short (8.3) form there, and by the name itself
// where the code page holds it (Chinese Windows); its autostart value names it by its real
// path either way. config.ini is read at start and written in that folder.
class ChineseFolderName : public SettingsDialogs {
protected:
    void SetUp() override {
        Copy = Copies.Copy(BuiltProgram(CALLMONITOR_EXE), GbkToWide("来电监视"));
        WriteWholeFile(File("config.ini"), kNumberZero);
        StartTray(Copy.wstring());
    }
    // The path the program reaches its ini files by on this system.
    std::wstring ExpectedPath() const {
        if (GetACP() == 936) return Copy.wstring();
        wchar_t shortPath[MAX_PATH] = {};
        const DWORD length = GetShortPathNameW(Copy.c_str(), shortPath, MAX_PATH);
        return length > 0 && length < MAX_PATH ? shortPath : L"(no short form)";
    }
};

TEST_F(ChineseFolderName, ConfigIniIsReadAtStartAndWrittenThere) {
    const std::wstring path = ExpectedPath();
    EXPECT_TRUE(GetACP() == 936 || std::ranges::all_of(path, [](wchar_t c) { return c < 0x80; })) << WideToGbk(path);
    // The autostart value names the program as Windows does, whatever the code page.
    EXPECT_EQ(AutostartValue(HKEY_LOCAL_MACHINE), Quoted(Copy.wstring()));

    ASSERT_NO_FATAL_FAILURE(PlugBox());
    EXPECT_THAT(DialRequest("123"), ElementsAreArray({"ATD0", "ATD123"}));

    Choose(kOutsideLine);
    const HWND dialog = AwaitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(GetDlgItem(dialog, kDialogEditId)), "0");
    Enter(dialog, "9");
    Press(dialog, "OK");
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); })) << "the number was not written";
    // A query served after the dialog closed: the handler that wrote the file has returned.
    Peer->Send("\x03");
    EXPECT_TRUE(Hears("\x02"
                      "1"));
    EXPECT_EQ(ReadWholeFile(File("config.ini")), "[TelConfig]\r\nOutlineNumber=9\r\n");
}

// The signal level: the dialog shows the stored level, and only a change made through
// "确定" is written and sent; the box's answer is logged.
struct LevelCase {
    const char* Name;
    friend void PrintTo(const LevelCase& row, std::ostream* os) { *os << row.Name; }
    std::optional<std::string> Flag;  // Telconfig.ini's Flag before; none: no file
    bool StrongShown;                 // which button the dialog opens with
    std::optional<bool> PickStrong;   // none: the dialog is closed without "确定"
    std::string After;                // Telconfig.ini afterwards
    std::string Sent;                 // the command the box takes, if any
    std::string Logged;               // the log line after the box's answer, if any
};

const std::string kStrongDone = "来电显示信号较强设置成功";
const std::string kWeakDone = "来电显示信号较弱设置成功";
const std::string kWeakStored = "[TelConfig]\r\nFlag=0\r\n";

class LevelDialog : public SettingsDialogs, public ::testing::WithParamInterface<LevelCase> {
protected:
    void ArrangeFiles() override {
        if (GetParam().Flag) WriteWholeFile(File("Telconfig.ini"), "[TelConfig]\r\nFlag=" + *GetParam().Flag + "\r\n");
    }
    static bool Checked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }
};

TEST_P(LevelDialog, OnlyAChangeThroughItsButtonIsStoredAndSent) {
    ASSERT_NO_FATAL_FAILURE(PlugBox());
    Choose(kShowWindow);
    const HWND log = FindChild(MainWindow(), L"ListBox");
    ASSERT_TRUE(WaitUntil([this] { return IsWindowVisible(MainWindow()); }));

    Choose(kSignalLevel);
    const HWND dialog = AwaitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(dialog), "电信信号强弱设置");
    const HWND strong = FindChild(dialog, L"Button", "来电信号较强");
    const HWND weak = FindChild(dialog, L"Button", "来电信号较弱");
    ASSERT_TRUE(strong != nullptr && weak != nullptr);
    EXPECT_EQ(Checked(strong), GetParam().StrongShown);
    EXPECT_EQ(Checked(weak), !GetParam().StrongShown);

    if (GetParam().PickStrong) {
        ClickAt(Centre(ScreenRect(*GetParam().PickStrong ? strong : weak)), TMouseButton::Left);
        ASSERT_TRUE(WaitUntil([&] { return Checked(*GetParam().PickStrong ? strong : weak); }));
        Press(dialog, "确定");
    } else {
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    }
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }));

    // The box's answer reaches the CRM too. A state query written while it is on its way
    // would be replaced in the slot by it before the monitor read the query: wait for it first.
    if (!GetParam().Logged.empty()) {
        EXPECT_TRUE(Hears("\x04" + GetParam().Logged)) << "the CRM did not hear the box's answer";
    }
    const std::vector<std::string> sent = BoxCommands();
    EXPECT_EQ(sent, GetParam().Sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{GetParam().Sent});
    EXPECT_EQ(ReadWholeFile(File("Telconfig.ini")), GetParam().After);
    if (!GetParam().Logged.empty()) {
        EXPECT_TRUE(WaitUntil([&] {
            const std::vector<std::string> lines = ListBoxLines(log);
            return !lines.empty() && lines.back() == GetParam().Logged;
        })) << "the box's answer was not logged";
    } else {
        EXPECT_THAT(ListBoxLines(log), ::testing::IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LevelDialog,
    ::testing::Values(LevelCase{"NoFileToWeak", std::nullopt, true, false, kWeakStored, "ATE", kWeakDone},
                      LevelCase{"NoFileDismissed", std::nullopt, true, std::nullopt, "(none)", "", ""},
                      LevelCase{"WeakToStrong", "0", false, true, "[TelConfig]\r\nFlag=1\r\n", "ATS", kStrongDone},
                      LevelCase{"StrongKept", "1", true, true, "[TelConfig]\r\nFlag=1\r\n", "", ""},
                      // A level that is neither shows the weak one, and confirming it stores and sends it.
                      LevelCase{"TwoConfirmedWeak", "2", false, false, kWeakStored, "ATE", kWeakDone},
                      LevelCase{"HexOneToWeak", "0x1", true, false, kWeakStored, "ATE", kWeakDone},
                      LevelCase{"HexOneDismissed", "0x1", true, std::nullopt, "[TelConfig]\r\nFlag=0x1\r\n", "", ""}),
    CaseName{});

// The dialog as laid out: its place and size, and captions that fit their controls in the
// font the dialog is drawn with.
TEST_F(SettingsDialogs, SignalLevelDialogSitsAtItsPlaceAndItsCaptionsFit) {
    ASSERT_NO_FATAL_FAILURE(PlugBox());
    Choose(kSignalLevel);
    const HWND dialog = AwaitDialog();
    ASSERT_NE(dialog, nullptr);
    const RECT window = ScreenRect(dialog);
    EXPECT_EQ(window.left, 299);
    EXPECT_EQ(window.top, 268);
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, 325);
    EXPECT_EQ(client.bottom, 117);
    EXPECT_EQ(GetWindowLongW(dialog, GWL_STYLE) & WS_SYSMENU, 0) << "the caption has buttons";

    constexpr int kCheckRoom = 16;  // the radio button's circle and the gap before its caption
    for (const char* caption : {"来电信号较强", "来电信号较弱"}) {
        const HWND button = FindChild(dialog, L"Button", caption);
        ASSERT_NE(button, nullptr);
        const RECT rect = ScreenRect(button);
        EXPECT_LE(MeasureDialogText(caption, 1000).cx + kCheckRoom, rect.right - rect.left) << caption;
    }
    const HWND label = FindChild(dialog, L"Static", "如果来电号码正常，无需改变设置");
    ASSERT_NE(label, nullptr);
    const RECT labelRect = ScreenRect(label);
    EXPECT_LE(MeasureDialogText("如果来电号码正常，无需改变设置", 1000, {"MS Sans Serif", -13, true, {}}).cx,
              labelRect.right - labelRect.left);
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }));
}

}  // namespace
