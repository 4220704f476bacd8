// CallMonitor.exe keeps its journal of calls and dials and its diagnostic log in the user's
// local application data, whether or not a CRM runs, through a crash, and within their bound.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "MonitorWithBox.h"
#include "ProcessWindows.h"
#include "app/win32/TrayMenu.h"
#include "box/BoxProtocol.h"
#include "common/win32/StandardDialogs.h"
#include "common/win32/Text.h"
#include "records/win32/TWinTextFileStore.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kBom = "\xEF\xBB\xBF";
const std::string kHeader = GbkToUtf8("时间,类型,来源,号码,结果,说明");
const std::string kDialDone = "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！";

// The test's own Wine prefix: the files of a monitor started before are removed first.
class Journal : public MonitorWithBox {
protected:
    void SetUp() override {
        for (const char* name : {"calls.csv", "calls.1.csv", "CallMonitor.log", "CallMonitor.1.log"})
            DeleteFileW(Path(name).c_str());
    }
    void TearDown() override {
        MonitorWithBox::TearDown();
        SetEnvironmentVariableW(L"CALLMONITOR_FILE_LIMIT", nullptr);
    }

    static std::wstring Path(const std::string& name) {
        return TWinTextFileStore(TWinTextFileStore::ProgramDataFolder()).PathOf(name);
    }
    static std::string Read(const std::string& name) {
        std::ifstream file(Path(name).c_str(), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }
    // The file's lines after its byte order mark and header, each without its date and time,
    // in code page 936; a file without them gives a line that says so.
    static std::vector<std::string> Lines(const std::string& name) {
        const std::string text = Read(name);
        if (text.empty()) return {};
        if (!text.starts_with(kBom + kHeader + "\r\n")) return {"(no mark and header) " + text.substr(0, 40)};
        std::vector<std::string> lines;
        for (std::size_t at = kBom.size() + kHeader.size() + 2; at < text.size();) {
            const std::size_t end = text.find("\r\n", at);
            if (end == std::string::npos) return lines;                       // a line being written
            lines.push_back(Utf8ToGbk(text.substr(at + 20, end - at - 20)));  // "2026-12-18 09:05:07,"
            at = end + 2;
        }
        return lines;
    }
    static std::string CallLine(const std::string& number) { return "来电,来电盒,\"=\"\"" + number + "\"\"\",,"; }
    static std::string DialLine(const char* origin, const std::string& number, const char* outcome,
                                const std::string& detail) {
        return std::string("拨号,") + origin + ",\"=\"\"" + number + "\"\"\"," + outcome + "," + detail;
    }
    bool AwaitLines(const std::string& name, std::size_t count) {
        if (WaitUntil([&] { return Lines(name).size() >= count; })) return true;
        ADD_FAILURE() << name << " has not " << count << " lines";
        return false;
    }
    std::string LogText() { return Utf8ToGbk(Read("CallMonitor.log")); }

    void StartWithBox(std::vector<std::wstring> arguments = {}) {
        Ok("plug box1");
        ASSERT_NO_FATAL_FAILURE(StartMonitor(false, BuiltProgram(CALLMONITOR_EXE), std::move(arguments)));
        AwaitReading("box1");
    }
    // What a person types into the dial test of the tray menu.
    void DialFromTheMenu(const wchar_t* number) {
        for (HWND window : Program->Windows(kMainWindowClass))
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(cmTestDial, 0), 0);
        const HWND dialog = AwaitDialog(Program->Id(), L"ZarvelCRM拨号功能测试");
        ASSERT_NE(dialog, nullptr);
        SendMessageW(GetDlgItem(dialog, kDialogEditId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(number));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
};

TEST_F(Journal, CallWhileNoCrmRunsIsKeptAndLogged) {
    ASSERT_NO_FATAL_FAILURE(StartWithBox());
    Peer.reset();
    Ok("ring box1 013800138000");
    ASSERT_TRUE(AwaitLines("calls.csv", 1));
    EXPECT_THAT(Lines("calls.csv"), ElementsAre(CallLine("013800138000")));

    WaitUntil([this] { return LogText().find("  013800138000\r\n") != std::string::npos; });
    const std::string log = LogText();
    EXPECT_TRUE(Read("CallMonitor.log").starts_with(kBom));
    EXPECT_THAT(log, HasSubstr("程序启动：CallMonitor 1."));
    EXPECT_THAT(log, HasSubstr("设置文件config.ini："));
    EXPECT_THAT(log, HasSubstr("  013800138000\r\n"));  // the box's line, as the log window shows it
    EXPECT_THAT(log, HasSubstr("发给CRM：来电号码 013800138000"));
    EXPECT_THAT(log, Not(HasSubstr("来电盒报告")));  // only with /verbose

    ASSERT_TRUE(CloseMonitor());
    EXPECT_THAT(LogText(), HasSubstr("程序结束"));
}

TEST_F(Journal, VerboseLogShowsEachReportInHex) {
    ASSERT_NO_FATAL_FAILURE(StartWithBox({L"/verbose"}));
    Ok("ring box1 5");
    EXPECT_TRUE(WaitUntil([this] { return LogText().find("  5\r\n") != std::string::npos; }));
    EXPECT_THAT(LogText(), HasSubstr("，记录来电盒的每个报告"));
    EXPECT_THAT(LogText(), HasSubstr(": 41"));  // "A", the first byte of every line of the box
}

// The CRM's dials and the menu's dial test, confirmed, refused as busy and unanswered.
TEST_F(Journal, EveryDialIsKeptWithHowItEnded) {
    ASSERT_NO_FATAL_FAILURE(StartWithBox());
    Ok("fault box1 noanswer ATD on");
    Peer->Send("\x05"
               "0123");
    // The second request comes once the first is at the box: the CRM's slot holds one.
    ASSERT_TRUE(WaitUntil([this] { return !Log("box1").empty(); }));
    Peer->Send("\x05"
               "456");
    ASSERT_TRUE(AwaitLines("calls.csv", 1));
    ASSERT_TRUE(WaitUntil([] { return Lines("calls.csv").size() >= 2; }, kDialReplyWaitMs + kPatience));
    Ok("fault box1 noanswer ATD off");
    Peer->Send("\x05"
               "789");
    ASSERT_TRUE(AwaitLines("calls.csv", 3));
    ASSERT_NO_FATAL_FAILURE(DialFromTheMenu(L"0,555"));
    ASSERT_TRUE(AwaitLines("calls.csv", 4));
    EXPECT_THAT(
        Lines("calls.csv"),
        ElementsAre(DialLine("CRM", "456", "已拒绝", "系统处于其他操作中，无法完成拨号请求！"),
                    DialLine("CRM", "0123", "来电盒没有应答", "来电盒没有应答，操作未完成！"),
                    DialLine("CRM", "789", "已拨通", kDialDone), DialLine("菜单", "0,555", "已拨通", kDialDone)));
}

// Each line is in the file once the CRM hears of the call: a crash right then loses none.
TEST_F(Journal, ProgramKilledRightAfterACallKeepsEveryLine) {
    ASSERT_NO_FATAL_FAILURE(StartWithBox());
    Ok("ring box1 111");
    Ok("ring box1 222");
    ASSERT_TRUE(Hears("\x01"
                      "111"));
    ASSERT_TRUE(Hears("\x01"
                      "222"));
    const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, Program->Id());
    ASSERT_NE(process, nullptr);
    TerminateProcess(process, 9);
    CloseHandle(process);
    ASSERT_TRUE(Program->Wait(kPatience));
    EXPECT_THAT(Lines("calls.csv"), ElementsAre(CallLine("111"), CallLine("222")));
    EXPECT_TRUE(Read("calls.csv").ends_with("\r\n"));
}

// With a bound of a few lines: the full file moves to its older name, a new one starts with
// its header, and no line is lost in between.
TEST_F(Journal, FilesStayWithinTheirBound) {
    constexpr std::size_t kLimit = 400;
    SetEnvironmentVariableW(L"CALLMONITOR_FILE_LIMIT", std::to_wstring(kLimit).c_str());
    ASSERT_NO_FATAL_FAILURE(StartWithBox());
    std::vector<std::string> expected;
    for (int call = 1; call <= 8; ++call) {
        std::string number = "0288800000";
        number += std::to_string(call);
        Ok("ring box1 " + number);
        ASSERT_TRUE(Hears("\x01" + number));
        expected.push_back(CallLine(number));
    }
    std::vector<std::string> kept = Lines("calls.1.csv");
    const std::vector<std::string> current = Lines("calls.csv");
    kept.insert(kept.end(), current.begin(), current.end());
    EXPECT_EQ(kept, expected);
    for (const char* name : {"calls.csv", "calls.1.csv", "CallMonitor.log", "CallMonitor.1.log"}) {
        EXPECT_GT(Read(name).size(), 0u) << name;
        EXPECT_LE(Read(name).size(), kLimit) << name;
    }
}

// The test's program for .csv files (the prefix has none): it writes down the path it was
// given into record. Removed again when the test ends, however it ends.
class TCsvProgram {
public:
    explicit TCsvProgram(const std::wstring& record) {
        Remove();
        const std::wstring command = L"cmd.exe /c echo %1>\"" + record + L"\"";
        Made = Set(L"CallMonitorTest.csv\\shell\\open\\command", command) && Set(L".csv", kClass);
    }
    ~TCsvProgram() { Remove(); }
    TCsvProgram(const TCsvProgram&) = delete;
    TCsvProgram& operator=(const TCsvProgram&) = delete;

    bool Made = false;

private:
    static constexpr const wchar_t* kClass = L"CallMonitorTest.csv";

    static bool Set(const wchar_t* path, const std::wstring& value) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return false;
        const LONG set = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        return set == ERROR_SUCCESS;
    }
    static void Remove() {
        for (const wchar_t* made : {L"CallMonitorTest.csv\\shell\\open\\command", L"CallMonitorTest.csv\\shell\\open",
                                    L"CallMonitorTest.csv\\shell", L"CallMonitorTest.csv", L".csv"})
            RegDeleteKeyW(HKEY_CLASSES_ROOT, made);
    }
};

// The menu entry opens the journal with the program Windows has for .csv files, made first
// when no call has come yet.
TEST_F(Journal, MenuEntryOpensTheJournalWithTheProgramForCsv) {
    const std::wstring record = Path("opened.txt");
    DeleteFileW(record.c_str());
    const TCsvProgram csvProgram(record);
    ASSERT_TRUE(csvProgram.Made);

    ASSERT_NO_FATAL_FAILURE(StartMonitor());
    for (HWND window : Program->Windows(kMainWindowClass))
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(cmCallJournal, 0), 0);
    const auto given = [&record] {
        std::ifstream file(record.c_str(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), {});
    };
    const bool opened = WaitUntil([&] { return given().find('\n') != std::string::npos; });
    if (const HWND box = opened ? nullptr : AwaitDialog(Program->Id(), {}, 0))
        ADD_FAILURE() << "the monitor says: " << WideToGbk(MessageBoxText(box));
    ASSERT_TRUE(opened);
    EXPECT_THAT(given(), HasSubstr("\\CallMonitor\\calls.csv"));
    EXPECT_EQ(Read("calls.csv"), kBom + kHeader + "\r\n");
    DeleteFileW(record.c_str());
}

}  // namespace
