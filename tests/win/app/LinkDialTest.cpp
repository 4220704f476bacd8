// Dialling from a clicked tel: or callto: link or from the command line, through the real
// CallMonitor.exe: a start given a number hands it to the running monitor, or becomes the
// monitor and dials once a box is there. What the box dialled is boxsim's log; what the CRM
// hears is read from its side of the mailbox.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MonitorWithBox.h"
#include "ProgramCopies.h"
#include "app/DialNumber.h"
#include "app/win32/DialHandOver.h"
#include "common/win32/Text.h"
#include "doubles/CaseName.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const std::string kDialDone = "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！";
const std::string kInvalidNumber = "电话号码无效，无法完成拨号请求！";
const std::string kBusy = "系统处于其他操作中，无法完成拨号请求！";
const std::string kNoBox = "未检测到来电盒，无法完成拨号请求！";

std::string InfoText(const std::string& text) { return std::string("\x04").append(text); }

bool ShowsLine(HWND mainWindow, const std::string& text) {
    const std::vector<std::wstring> lines = LogLines(mainWindow);
    return IsWindowVisible(mainWindow) && std::find(lines.begin(), lines.end(), GbkToWide(text)) != lines.end();
}

class LinkDial : public MonitorWithBox {
protected:
    // The built program, or a copy with this outside-line number beside it.
    std::wstring Program(const char* outsideLine) {
        if (outsideLine == nullptr) return BuiltProgram(CALLMONITOR_EXE);
        const auto copy = Copies.Copy(BuiltProgram(CALLMONITOR_EXE));
        WriteWholeFile(copy.parent_path() / "config.ini",
                       std::string("[TelConfig]\r\nOutlineNumber=") + outsideLine + "\r\n");
        return copy.wstring();
    }
    HWND MainWindow() const {
        const std::vector<HWND> windows = RunningMonitor::Program->Windows(kMainWindowClass);
        return windows.empty() ? nullptr : windows.front();
    }
    void AwaitCommand(const std::string& box, const std::string& command) {
        if (!WaitUntil([&] { return Ok("log " + box).find(command) != std::string::npos; }))
            ADD_FAILURE() << box << " never received " << command;
    }

    TProgramCopies Copies;
};

// A start given a number while the monitor runs with a box.
struct RunningCase {
    const char* Name;
    friend void PrintTo(const RunningCase& row, std::ostream* os) { *os << row.Name; }
    std::vector<std::wstring> Arguments;
    const char* OutsideLine;  // nullptr: none set
    bool CrmDialPending;      // the CRM's dial of 123 waits for a box that never answers
    DWORD ExitCode;
    std::vector<std::string> Dialled;  // the box's log
    std::string Heard;                 // the info text the CRM hears and the log window shows
};

class ToTheRunningMonitor : public LinkDial, public ::testing::WithParamInterface<RunningCase> {};

TEST_P(ToTheRunningMonitor, HandsTheNumberOverAndEnds) {
    const RunningCase& row = GetParam();
    const std::wstring program = Program(row.OutsideLine);
    ASSERT_NO_FATAL_FAILURE(StartMonitor(false, program));
    Ok(row.CrmDialPending ? "plug box1 silent" : "plug box1");
    ASSERT_EQ(NextRecord(), kPresent);
    AwaitReading("box1");
    if (row.CrmDialPending) {
        Peer->Send("\x05"
                   "123");
        AwaitCommand("box1", "ATD123");
    }

    const TRunResult start = RunProgram(program, row.Arguments, kPatience);
    EXPECT_EQ(start.ExitCode, row.ExitCode);
    EXPECT_EQ(NextRecord(), InfoText(row.Heard));
    EXPECT_THAT(Log("box1"), ElementsAreArray(row.Dialled));
    EXPECT_TRUE(ShowsLine(MainWindow(), row.Heard)) << "the person who clicked does not see how it went";
    EXPECT_EQ(RunningMonitor::Program->Windows(kMainWindowClass).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToTheRunningMonitor,
    ::testing::Values(
        RunningCase{"DialSwitch", {L"/dial", L"138-0013-8000"}, nullptr, false, 0, {"ATD13800138000"}, kDialDone},
        RunningCase{"TelLink", {L"tel:+86%20138%200013%208000"}, nullptr, false, 0, {"ATD13800138000"}, kDialDone},
        RunningCase{"CalltoLink", {L"CALLTO://+86-10-6552-9988/"}, nullptr, false, 0, {"ATD01065529988"}, kDialDone},
        RunningCase{"OutsideLineFirst", {L"tel:8877-6655"}, "0", false, 0, {"ATD0", "ATD88776655"}, kDialDone},
        RunningCase{"RefusedNumber", {L"tel:8877-WXYZ"}, "0", false, 1, {}, kInvalidNumber},
        RunningCase{"BusyBox", {L"/dial", L"456"}, nullptr, true, 0, {"ATD123"}, kBusy}),
    CaseName());

// Any program may send the main window WM_COPYDATA: only a hand-over's tag is dialled, and a
// payload longer than any number is refused unread.
TEST_F(LinkDial, ForeignCopyDataIsNotDialled) {
    ASSERT_NO_FATAL_FAILURE(StartMonitor());
    Ok("plug box1");
    ASSERT_EQ(NextRecord(), kPresent);
    AwaitReading("box1");
    const auto send = [this](ULONG_PTR tag, const std::string& payload) {
        COPYDATASTRUCT data{tag, static_cast<DWORD>(payload.size()), const_cast<char*>(payload.data())};
        DWORD_PTR answer = 99;
        SendMessageTimeoutW(MainWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, kPatience,
                            &answer);
        return static_cast<LRESULT>(answer);
    };
    EXPECT_EQ(send(kDialHandOverTag + 1, "123"), 0);
    EXPECT_EQ(send(kDialHandOverTag, std::string(kMaxDialNumberText + 1, '1')), kDialRefused);
    EXPECT_EQ(NextRecord(), InfoText(kInvalidNumber));
    EXPECT_THAT(Log("box1"), IsEmpty());
}

// A start given a number when no monitor runs becomes the monitor.
struct FirstStartCase {
    const char* Name;
    friend void PrintTo(const FirstStartCase& row, std::ostream* os) { *os << row.Name; }
    std::vector<std::wstring> Arguments;
    bool BoxPlugged;
    std::vector<std::string> Dialled;
    std::string Heard;
};

class WithoutARunningMonitor : public LinkDial, public ::testing::WithParamInterface<FirstStartCase> {};

TEST_P(WithoutARunningMonitor, BecomesTheMonitorAndDialsOrSaysWhyNot) {
    const FirstStartCase& row = GetParam();
    ASSERT_FALSE(MailboxExists()) << "another monitor runs in this Wine prefix";
    if (row.BoxPlugged) Ok("plug box1");
    RunningMonitor::Program = std::make_unique<TChildProcess>(BuiltProgram(CALLMONITOR_EXE), row.Arguments);
    // The log window comes up with the text, and the CRM's slot holds it last.
    const bool told = WaitUntil([&] {
        const HWND window = MainWindow();
        if (!Peer && MailboxExists()) Peer = std::make_unique<TCrmPeer>();
        return window != nullptr && Peer && ShowsLine(window, row.Heard) && Peer->Read() == InfoText(row.Heard);
    });
    EXPECT_TRUE(told) << "no " << GbkToUtf8(row.Heard);
    EXPECT_FALSE(RunningMonitor::Program->Wait(0)) << "the start did not stay as the monitor";
    if (row.BoxPlugged) {
        EXPECT_THAT(Log("box1"), ElementsAreArray(row.Dialled));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WithoutARunningMonitor,
    ::testing::Values(
        FirstStartCase{"DialsOnceTheBoxIsThere", {L"tel:+86-138-0013-8000"}, true, {"ATD13800138000"}, kDialDone},
        FirstStartCase{"SaysWhyWhenNoBoxComes", {L"/dial", L"123"}, false, {}, kNoBox}),
    CaseName());

// A copy that is just starting holds the single-instance mutex before its main window comes: a
// start given a number waits for that window and hands the number to it, as written. Its exit
// code tells how the window answered.
struct StartingCopyCase {
    const char* Name;
    friend void PrintTo(const StartingCopyCase& row, std::ostream* os) { *os << row.Name; }
    LRESULT Answer;
    DWORD ExitCode;
};

struct THandOverSeen {
    ULONG_PTR Tag = 0;
    std::string Payload;
    LRESULT Answer = 0;
    int Count = 0;
};
THandOverSeen gSeen;

LRESULT CALLBACK StartingCopyProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COPYDATA) return DefWindowProcW(window, message, wParam, lParam);
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    gSeen.Tag = data->dwData;
    gSeen.Payload.assign(static_cast<const char*>(data->lpData), data->cbData);
    ++gSeen.Count;
    return gSeen.Answer;
}

class ToACopyJustStarting : public ::testing::TestWithParam<StartingCopyCase> {};

TEST_P(ToACopyJustStarting, WaitsForItsWindowAndHandsOver) {
    const std::unique_ptr<void, decltype(&CloseHandle)> mutex(CreateMutexA(nullptr, TRUE, "SingleApp"), &CloseHandle);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "another monitor runs in this Wine prefix";
    gSeen = THandOverSeen{};
    gSeen.Answer = GetParam().Answer;

    TChildProcess start(BuiltProgram(CALLMONITOR_EXE), {L"/dial", L"0755 8877-6655"});
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = StartingCopyProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kMainWindowClass;
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, kMainWindowClass, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    const bool ended = PumpUntil([&] { return start.Wait(0); });
    DestroyWindow(window);
    UnregisterClassW(kMainWindowClass, GetModuleHandleW(nullptr));
    ASSERT_TRUE(ended) << "the start did not end";
    EXPECT_EQ(start.ExitCode(), GetParam().ExitCode);
    EXPECT_EQ(gSeen.Count, 1);
    EXPECT_EQ(gSeen.Tag, kDialHandOverTag);
    EXPECT_EQ(gSeen.Payload, "0755 8877-6655");
    EXPECT_FALSE(MailboxExists());
}

INSTANTIATE_TEST_SUITE_P(Table, ToACopyJustStarting,
                         ::testing::Values(StartingCopyCase{"Taken", kDialTaken, 0},
                                           StartingCopyCase{"Refused", kDialRefused, 1},
                                           StartingCopyCase{"NotUnderstood", 0, 2}),
                         CaseName());

}  // namespace
