// CallMonitor.exe keeps its settings beside itself, or for the user where its folder cannot
// be written, and registers itself to start at log-on. Each test runs a copy of the program
// from a folder of its own.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// after windows.h
#include <sddl.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Autostart.h"
#include "MonitorWithBox.h"
#include "ProcessWindows.h"
#include "ProgramCopies.h"
#include "UserSettings.h"
#include "app/win32/TrayMenu.h"
#include "common/win32/StandardDialogs.h"
#include "common/win32/Text.h"
#include "doubles/CaseName.h"

namespace {

using ::testing::ElementsAre;

// While it lives, nobody may set values in the Run key under root, as for a user without
// administrator rights under HKEY_LOCAL_MACHINE. The key's former permissions come back.
class TRefusedRunKey {
public:
    explicit TRefusedRunKey(HKEY root) {
        if (RegCreateKeyExW(root, kRunKey, 0, nullptr, 0, READ_CONTROL | WRITE_DAC | RunKeyView(), nullptr, &FKey,
                            nullptr) != ERROR_SUCCESS)
            throw std::runtime_error("cannot open the Run key");
        DWORD size = 0;
        RegGetKeySecurity(FKey, DACL_SECURITY_INFORMATION, nullptr, &size);
        FSaved.resize(size);
        RegGetKeySecurity(FKey, DACL_SECURITY_INFORMATION, FSaved.data(), &size);
        PSECURITY_DESCRIPTOR refusing = nullptr;
        // Everyone: setting values and making subkeys denied, everything else allowed.
        ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(D;;0x6;;;WD)(A;;KA;;;WD)", SDDL_REVISION_1, &refusing,
                                                             nullptr);
        RegSetKeySecurity(FKey, DACL_SECURITY_INFORMATION, refusing);
        LocalFree(refusing);
    }
    ~TRefusedRunKey() {
        RegSetKeySecurity(FKey, DACL_SECURITY_INFORMATION, FSaved.data());
        RegCloseKey(FKey);
    }
    TRefusedRunKey(const TRefusedRunKey&) = delete;
    TRefusedRunKey& operator=(const TRefusedRunKey&) = delete;

private:
    HKEY FKey = nullptr;
    std::vector<BYTE> FSaved;
};

class MonitorSettings : public MonitorWithBox {
protected:
    void SetUp() override {
        DeleteAutostartValue(HKEY_LOCAL_MACHINE);
        DeleteAutostartValue(HKEY_CURRENT_USER);
    }
    void TearDown() override {
        RunningMonitor::TearDown();
        Program.reset();
    }

    std::filesystem::path CopyProgram() { return Copies.Copy(BuiltProgram(CALLMONITOR_EXE)); }
    static void WriteFile(const std::filesystem::path& file, const std::string& content) {
        WriteWholeFile(file, content);
    }

    // The box plugged in before the start: claimed, and read from.
    void StartWithBox(const std::filesystem::path& program) {
        Ok("plug box1");
        ASSERT_NO_FATAL_FAILURE(StartMonitor(false, program.wstring()));
        ASSERT_NO_FATAL_FAILURE(AwaitClaimed());
    }
    // Until the monitor has told the CRM that it holds the box and reads it. Requests and
    // records share the mailbox's one slot: a request sent before that record could be
    // overwritten by it.
    void AwaitClaimed() {
        ASSERT_TRUE(WaitUntil([this] {
            return Peer->Request("\x03", 1000) == "\x02"
                                                  "1" &&
                   Boxes.Status("box1").readingHandles > 0;
        })) << "box1 was never claimed and read";
    }
    // Sets the outside-line number through its menu entry's dialog, as a person does.
    void EnterOutsideLineNumber(const std::string& number) {
        for (HWND window : Program->Windows(kMainWindowClass)) PostMessageW(window, WM_COMMAND, cmOutsideLineNumber, 0);
        const HWND dialog = AwaitDialog(Program->Id(), GbkToWide("ZarvelCRM设置拨外线号码"));
        ASSERT_NE(dialog, nullptr) << "no input dialog";
        SendMessageW(GetDlgItem(dialog, kDialogEditId), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(GbkToWide(number).c_str()));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); })) << "the input dialog stayed open";
    }
    // The command lines the box took for a dial request.
    std::vector<std::string> DialAndLog(const std::string& number) {
        Peer->Send("\x05" + number);
        EXPECT_TRUE(Hears("\x04"
                          "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！"));
        return Log("box1");
    }

    TUserSettings User;  // no copy of the user's outlives a test
    TProgramCopies Copies;
};

TEST_F(MonitorSettings, OutsideLineNumberInConfigIniLeadsEveryDialRequest) {
    const auto program = CopyProgram();
    WriteFile(program.parent_path() / "config.ini", "[TelConfig]\r\nOutlineNumber=0\r\n");
    ASSERT_NO_FATAL_FAILURE(StartWithBox(program));

    EXPECT_THAT(DialAndLog("88776655"), ElementsAre("ATD0", "ATD88776655"));
}

TEST_F(MonitorSettings, StartCreatesNoFileAndPointsAutostartAtTheProgramWhereverItMoved) {
    const auto first = CopyProgram();
    ASSERT_NO_FATAL_FAILURE(StartMonitor(false, first.wstring()));
    EXPECT_EQ(AutostartValue(HKEY_LOCAL_MACHINE), Quoted(first.wstring()));
    EXPECT_EQ(AutostartValue(HKEY_CURRENT_USER), std::nullopt);
    ASSERT_TRUE(CloseMonitor());
    Peer.reset();  // its view would keep the mailbox for the next start
    EXPECT_FALSE(std::filesystem::exists(first.parent_path() / "config.ini"));
    EXPECT_FALSE(std::filesystem::exists(first.parent_path() / "Telconfig.ini"));
    // Closing leaves the value; the moved program's first start rewrites it.
    EXPECT_EQ(AutostartValue(HKEY_LOCAL_MACHINE), Quoted(first.wstring()));

    const auto moved = CopyProgram();
    ASSERT_NO_FATAL_FAILURE(StartMonitor(false, moved.wstring()));
    EXPECT_EQ(AutostartValue(HKEY_LOCAL_MACHINE), Quoted(moved.wstring()));
}

// Declared for Vista and later only; the tests run on such systems. It names the program of
// a process of either bitness, where Wine's GetModuleFileNameExW finds no module of a 32-bit
// process asked from a 64-bit one.
extern "C" WINBASEAPI BOOL WINAPI QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR name, PDWORD size);

// The system's own name of a running program (GetModuleFileNameW in the program itself).
std::wstring ProgramPathOf(DWORD processId) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (process != nullptr) {
        if (!QueryFullProcessImageNameW(process, 0, path, &size)) path[0] = L'\0';
        CloseHandle(process);
    }
    return path;
}

// A folder name that the English system's code page (1252) cannot spell: the value still
// names the program itself, not its short form nor a path of '?'.
TEST_F(MonitorSettings, AutostartNamesTheProgramInAFolderTheCodePageCannotSpell) {
    const auto program = Copies.Copy(BuiltProgram(CALLMONITOR_EXE), GbkToWide("来电监视"));
    ASSERT_NO_FATAL_FAILURE(StartMonitor(false, program.wstring()));
    const std::wstring running = ProgramPathOf(Program->Id());
    ASSERT_EQ(std::filesystem::path(running), program);
    EXPECT_EQ(AutostartValue(HKEY_LOCAL_MACHINE), Quoted(running));
}

TEST_F(MonitorSettings, RefusedMachineAutostartGoesToTheUserAndStartUpGoesOn) {
    const auto program = CopyProgram();
    WriteFile(program.parent_path() / "config.ini", "[TelConfig]\r\nOutlineNumber=0\r\n");
    const TRefusedRunKey refused(HKEY_LOCAL_MACHINE);
    ASSERT_NO_FATAL_FAILURE(StartWithBox(program));

    EXPECT_EQ(AutostartValue(HKEY_LOCAL_MACHINE), std::nullopt);
    EXPECT_EQ(AutostartValue(HKEY_CURRENT_USER), Quoted(program.wstring()));
    EXPECT_THAT(DialAndLog("123"), ElementsAre("ATD0", "ATD123"));
}

// An older version, or another writer, left the path without quotes, which Windows splits at
// its first space. A start that may write the machine's list quotes it; one that may not
// leaves it and adds no second value for the user, since the bare path starts this program.
TEST_F(MonitorSettings, BarePathLeftByAnOlderVersionIsQuotedOrCountsAsTheProgramsOwn) {
    const auto program = Copies.Copy(BuiltProgram(CALLMONITOR_EXE), L"Call Center");
    ASSERT_NE(program.wstring().find(L' '), std::wstring::npos);
    ASSERT_TRUE(SetAutostartValue(HKEY_LOCAL_MACHINE, program.wstring()));
    ASSERT_NO_FATAL_FAILURE(StartMonitor(false, program.wstring()));
    EXPECT_EQ(AutostartValue(HKEY_LOCAL_MACHINE), Quoted(program.wstring()));
    ASSERT_TRUE(CloseMonitor());
    Peer.reset();

    ASSERT_TRUE(SetAutostartValue(HKEY_LOCAL_MACHINE, program.wstring()));
    {
        const TRefusedRunKey refused(HKEY_LOCAL_MACHINE);
        ASSERT_NO_FATAL_FAILURE(StartMonitor(false, program.wstring()));
        EXPECT_EQ(AutostartValue(HKEY_LOCAL_MACHINE), program.wstring());
        EXPECT_EQ(AutostartValue(HKEY_CURRENT_USER), std::nullopt);
    }
}

TEST_F(MonitorSettings, AutostartRefusedEverywhereIsShownOnceAndStartUpGoesOn) {
    const auto program = CopyProgram();
    WriteFile(program.parent_path() / "config.ini", "[TelConfig]\r\nOutlineNumber=0\r\n");
    const TRefusedRunKey machine(HKEY_LOCAL_MACHINE);
    const TRefusedRunKey user(HKEY_CURRENT_USER);

    Ok("plug box1");
    Program = std::make_unique<TChildProcess>(program.wstring(), std::vector<std::wstring>{});
    const HWND box = AwaitDialog(Program->Id(), GbkToWide("ZarvelCRM来电监视"));
    ASSERT_NE(box, nullptr) << "no error box";
    EXPECT_EQ(MessageBoxText(box), GbkToWide("Failed to set data for 'ZarvelCRM来电监视程序'"));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil(MailboxExists));
    Peer = std::make_unique<TCrmPeer>();

    ASSERT_NO_FATAL_FAILURE(AwaitClaimed());
    EXPECT_THAT(DialAndLog("123"), ElementsAre("ATD0", "ATD123"));
    EXPECT_EQ(AutostartValue(HKEY_LOCAL_MACHINE), std::nullopt);
    EXPECT_EQ(AutostartValue(HKEY_CURRENT_USER), std::nullopt);
}

// A standard user's program folder under Program Files refuses the write: here a folder holds
// config.ini's name (Wine, run as root here, writes a read-only file all the same). The number
// goes to the user's own copy, without an error, and the next start reads it from there.
TEST_F(MonitorSettings, NumberRefusedBesideTheProgramIsKeptForTheUserAndReadAtTheNextStart) {
    const auto program = CopyProgram();
    std::filesystem::create_directory(program.parent_path() / "config.ini");
    ASSERT_NO_FATAL_FAILURE(StartWithBox(program));
    ASSERT_NO_FATAL_FAILURE(EnterOutsideLineNumber("0"));
    const std::string kept = "[TelConfig]\r\nOutlineNumber=0\r\n";
    ASSERT_TRUE(WaitUntil([&] {
        return ReadWholeFile(User.UserCopy("config.ini")) == kept ||
               !VisibleWindows(Program->Id(), kDialogClass).empty();
    })) << "neither written nor refused";
    EXPECT_TRUE(VisibleWindows(Program->Id(), kDialogClass).empty()) << "an error box";
    EXPECT_EQ(ReadWholeFile(User.UserCopy("config.ini")), kept);
    ASSERT_TRUE(CloseMonitor());
    Peer.reset();  // its view would keep the mailbox for the next start

    ASSERT_NO_FATAL_FAILURE(StartMonitor(false, program.wstring()));
    ASSERT_NO_FATAL_FAILURE(AwaitClaimed());
    Ok("clear box1");
    EXPECT_THAT(DialAndLog("88776655"), ElementsAre("ATD0", "ATD88776655"));
    EXPECT_TRUE(std::filesystem::is_directory(program.parent_path() / "config.ini"));
}

// The program ran before without a manifest, and Windows kept what it wrote for this user in
// the VirtualStore: that copy is what this user saw and set last, so it is read, also when a
// file lies beside the program (put there by the setup or another user).
struct VirtualStoreCase {
    const char* Name;
    friend void PrintTo(const VirtualStoreCase& row, std::ostream* os) { *os << row.Name; }
    const char* Beside;  // config.ini beside the program; nullptr: none
};

class VirtualStoreCopy : public MonitorSettings, public ::testing::WithParamInterface<VirtualStoreCase> {};

TEST_P(VirtualStoreCopy, IsReadBeforeTheFileBesideTheProgram) {
    const auto program = CopyProgram();
    const auto kept = User.VirtualCopy(program.parent_path() / "config.ini");
    std::filesystem::create_directories(kept.parent_path());
    WriteFile(kept, "[TelConfig]\r\nOutlineNumber=0\r\n");
    if (GetParam().Beside != nullptr) WriteFile(program.parent_path() / "config.ini", GetParam().Beside);
    ASSERT_NO_FATAL_FAILURE(StartWithBox(program));

    EXPECT_THAT(DialAndLog("123"), ElementsAre("ATD0", "ATD123"));
}

INSTANTIATE_TEST_SUITE_P(Places, VirtualStoreCopy,
                         ::testing::Values(VirtualStoreCase{"NoOtherCopy", nullptr},
                                           VirtualStoreCase{"FileBesideTheProgram",
                                                            "[TelConfig]\r\nOutlineNumber=9\r\n"}),
                         CaseName{});

}  // namespace
