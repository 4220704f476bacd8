// The setup program as IT staff run it (/S), in a prefix of its own: what it installs and
// registers, an upgrade over a running monitor, and what the uninstaller leaves behind.
// The setup program is the one this build makes; it has the bitness of this test, so the
// folders and registry views seen here are the ones it writes.
#include <windows.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Autostart.h"
#include "ChildProcess.h"
#include "CrmPeer.h"
#include "Installed.h"
#include "LinkRegistration.h"
#include "TestBoxes.h"
#include "WaitUntil.h"
#include "app/win32/TrayMenu.h"
#include "common/win32/Text.h"

namespace fs = std::filesystem;

namespace {
constexpr const wchar_t* kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CallMonitor";
constexpr DWORD kSetupPatience = 120000;  // ms: a setup program's start under Wine on a loaded machine

fs::path StartMenuFolder() { return SystemFolder(CSIDL_COMMON_PROGRAMS) / kProduct; }
fs::path UserSettingsFolder() { return SystemFolder(CSIDL_APPDATA) / L"CallMonitor"; }

std::optional<std::wstring> UninstallText(const wchar_t* name) {
    wchar_t data[1024] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey, name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

std::optional<DWORD> UninstallNumber(const wchar_t* name) {
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey, name, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return data;
}

bool UninstallEntryExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The process of the monitor whose main window is open, wherever it was started from.
struct TRunningMonitor {
    DWORD Id = 0;
    HANDLE Process = nullptr;
};

TRunResult RunSetup(const std::vector<std::wstring>& arguments) {
    return RunProgram(BuiltProgram(CALLMONITOR_SETUP_EXE), arguments, kSetupPatience);
}

// The uninstaller copies itself away and returns at once, as on Windows: its end shows only
// in what it removes.
void RunQuietUninstall(const std::vector<std::wstring>& extra = {}) {
    std::vector<std::wstring> arguments{L"/S"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const TRunResult result = RunProgram(InstallFolder() / L"Uninstall.exe", arguments, kSetupPatience);
    EXPECT_EQ(result.ExitCode, 0u);
}

// The uninstaller run in place (NSIS's "_?=" switch, the last on the line and unquoted: the
// folder's short form has no space), so that its own exit code is the answer.
TRunResult RunUninstallInPlace() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(InstallFolder().c_str(), folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || std::wstring(folder).find(L' ') != std::wstring::npos)
        return {ERROR_BAD_PATHNAME, "no short form without spaces"};
    return RunProgram(InstallFolder() / L"Uninstall.exe", {L"/S", L"_?=" + std::wstring(folder)}, kSetupPatience);
}

// Holds a file open as a program in another session may: reading, sharing nothing.
class THeldFile {
public:
    explicit THeldFile(const fs::path& file)
        : FHandle(CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~THeldFile() {
        if (Held()) CloseHandle(FHandle);
    }
    THeldFile(const THeldFile&) = delete;
    THeldFile& operator=(const THeldFile&) = delete;
    bool Held() const { return FHandle != INVALID_HANDLE_VALUE; }

private:
    HANDLE FHandle;
};

bool NothingOfTheProgramLeft() {
    return !fs::exists(InstalledProgram()) && !fs::exists(InstallFolder() / L"Uninstall.exe") &&
           !fs::exists(StartMenuFolder()) && !UninstallEntryExists() && !AutostartValue(HKEY_LOCAL_MACHINE) &&
           !AutostartValue(HKEY_CURRENT_USER) && LinkRegistrationLeft().empty();
}

// The answer to a state query that crmpeer asks, as the CRM does. A monitor that has just
// started may not hear the first one yet: asked again until the deadline.
std::string StateQueryAnswer() {
    std::string answer = "(no answer)";
    WaitUntil([&] {
        const TRunResult query = RunProgram(BuiltProgram(CRMPEER_EXE), {L"--hex", L"--wait", L"3000", L"query"});
        if (query.ExitCode == 0) answer = query.Output;
        return query.ExitCode == 0;
    });
    return answer;
}

class Setup : public ::testing::Test {
protected:
    // Each test starts from a machine on which the program was never installed.
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    static void Clear() {
        EXPECT_TRUE(CloseEveryMonitor()) << "a monitor did not end";
        if (fs::exists(InstallFolder() / L"Uninstall.exe")) {
            RunQuietUninstall({L"/REMOVESETTINGS"});
            WaitUntil(NothingOfTheProgramLeft, kSetupPatience);
        }
        std::error_code ignored;
        fs::remove_all(InstallFolder(), ignored);
        fs::remove_all(UserSettingsFolder(), ignored);
        DeleteAutostartValue(HKEY_LOCAL_MACHINE);
        DeleteAutostartValue(HKEY_CURRENT_USER);
        RemoveLinkRegistration();
    }

    static void InstallSilently() {
        const TRunResult setup = RunSetup({L"/S"});
        ASSERT_EQ(setup.ExitCode, 0u) << setup.Output;
        ASSERT_TRUE(fs::exists(InstalledProgram()));
    }
};
}  // namespace

TEST_F(Setup, SilentInstallPutsTheProgramInProgramFilesWithItsEntriesAndItRunsFromThere) {
    InstallSilently();
    EXPECT_EQ(ReadWholeFile(InstalledProgram()), ReadWholeFile(fs::path(BuiltProgram(CALLMONITOR_EXE))));
    EXPECT_TRUE(fs::exists(StartMenuFolder() / (kProduct + L".lnk")));

    EXPECT_EQ(UninstallText(L"DisplayName"), kProduct);
    EXPECT_EQ(UninstallText(L"DisplayVersion"), std::wstring(CALLMONITOR_VERSION));
    EXPECT_EQ(UninstallText(L"Publisher"), std::wstring(L"Zarvel"));
    EXPECT_EQ(UninstallText(L"DisplayIcon"), InstalledProgram().wstring() + L",0");
    const std::wstring uninstaller = L"\"" + (InstallFolder() / L"Uninstall.exe").wstring() + L"\"";
    EXPECT_EQ(UninstallText(L"UninstallString"), uninstaller);
    EXPECT_EQ(UninstallText(L"QuietUninstallString"), uninstaller + L" /S");
    const std::optional<DWORD> size = UninstallNumber(L"EstimatedSize");  // in KiB
    ASSERT_TRUE(size.has_value());
    EXPECT_GE(*size, (fs::file_size(InstalledProgram()) + fs::file_size(InstallFolder() / L"Uninstall.exe")) / 1024);

    // The value the program writes for itself: its path as the system names it, in quotes.
    EXPECT_EQ(AutostartValue(HKEY_LOCAL_MACHINE), Quoted(InstalledProgram().wstring()));
    EXPECT_FALSE(AutostartValue(HKEY_CURRENT_USER).has_value());

    // A silent install of a monitor that was not running starts none.
    EXPECT_FALSE(MonitorProcessId().has_value());
    TChildProcess monitor(InstalledProgram().wstring(), {});
    ASSERT_TRUE(WaitUntil(MonitorReady)) << "the installed monitor did not start";
    EXPECT_TRUE(StateQueryAnswer().ends_with(" 02 30 00\n"));
}

TEST_F(Setup, UpgradeOverARunningMonitorKeepsItsSettingsAndStartsItAgain) {
    InstallSilently();
    const std::string config = "[TelConfig]\r\nOutlineNumber=9\r\n";
    const std::string telConfig = "[TelConfig]\r\nFlag=0\r\n";
    WriteWholeFile(InstallFolder() / L"config.ini", config);
    WriteWholeFile(InstallFolder() / L"Telconfig.ini", telConfig);

    auto before = std::make_unique<TChildProcess>(InstalledProgram().wstring(), std::vector<std::wstring>{});
    ASSERT_TRUE(WaitUntil(MonitorReady)) << "the installed monitor did not start";
    TCrmPeer crm;  // keeps the mailbox, so that the last record of the closed monitor stays readable
    ASSERT_TRUE(StateQueryAnswer().ends_with(" 02 30 00\n"));
    crm.Send(std::string("\x01") + "13800000000");  // something else in the slot, for the close to overwrite

    InstallSilently();
    EXPECT_TRUE(before->Wait(0)) << "the monitor that ran before the upgrade still runs";
    // Its close told the CRM that no box is present, and the new one has said nothing since.
    EXPECT_EQ(crm.Read(), "\x02"
                          "0");

    ASSERT_TRUE(WaitUntil(MonitorReady, kSetupPatience)) << "no monitor runs after the upgrade";
    EXPECT_NE(MonitorProcessId(), std::optional<DWORD>(before->Id()));
    EXPECT_TRUE(StateQueryAnswer().ends_with(" 02 30 00\n"));
    EXPECT_EQ(ReadWholeFile(InstallFolder() / L"config.ini"), config);
    EXPECT_EQ(ReadWholeFile(InstallFolder() / L"Telconfig.ini"), telConfig);
    EXPECT_EQ(ReadWholeFile(InstalledProgram()), ReadWholeFile(fs::path(BuiltProgram(CALLMONITOR_EXE))));
}

// The exit command asks first; a setup program must not wait on that question.
TEST_F(Setup, UpgradeClosesAMonitorWhoseExitQuestionIsOpen) {
    InstallSilently();
    TChildProcess before(InstalledProgram().wstring(), {});
    ASSERT_TRUE(WaitUntil(MonitorReady)) << "the installed monitor did not start";
    PostMessageW(FindWindowW(kMainWindowClass, nullptr), WM_COMMAND, cmExit, 0);
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND dialog : before.Windows(L"#32770"))
            if (IsWindowVisible(dialog)) return true;
        return false;
    })) << "the exit question did not open";

    InstallSilently();
    EXPECT_TRUE(before.Wait(0)) << "the monitor that asked its exit question still runs";
    ASSERT_TRUE(WaitUntil(MonitorReady, kSetupPatience)) << "no monitor runs after the upgrade";
    EXPECT_NE(MonitorProcessId(), std::optional<DWORD>(before.Id()));
    EXPECT_TRUE(StateQueryAnswer().ends_with(" 02 30 00\n"));
}

TEST_F(Setup, UninstallClosesTheMonitorAndLeavesNoFileEntryOrAutostartValueButTheSettings) {
    InstallSilently();
    const std::string config = "[TelConfig]\r\nOutlineNumber=9\r\n";
    WriteWholeFile(InstallFolder() / L"config.ini", config);
    TChildProcess monitor(InstalledProgram().wstring(), {});
    ASSERT_TRUE(WaitUntil(MonitorReady)) << "the installed monitor did not start";
    // As an older version wrote it where the machine's list refused it: without quotes, and
    // still the program's own.
    ASSERT_TRUE(SetAutostartValue(HKEY_CURRENT_USER, InstalledProgram().wstring()));

    RunQuietUninstall();
    EXPECT_TRUE(monitor.Wait(kSetupPatience)) << "the monitor still runs";
    EXPECT_TRUE(WaitUntil(NothingOfTheProgramLeft, kSetupPatience))
        << "program " << fs::exists(InstalledProgram()) << ", uninstaller "
        << fs::exists(InstallFolder() / L"Uninstall.exe") << ", start menu " << fs::exists(StartMenuFolder())
        << ", installed-programs entry " << UninstallEntryExists() << ", autostart for all users "
        << AutostartValue(HKEY_LOCAL_MACHINE).has_value() << ", for this user "
        << AutostartValue(HKEY_CURRENT_USER).has_value() << ", links:" << LinkRegistrationLeft();
    EXPECT_EQ(ReadWholeFile(InstallFolder() / L"config.ini"), config);
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(InstallFolder())) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{L"config.ini"});
}

TEST_F(Setup, UninstallAskedToRemoveTheSettingsLeavesNoFolder) {
    InstallSilently();
    WriteWholeFile(InstallFolder() / L"config.ini", "[TelConfig]\r\nOutlineNumber=9\r\n");
    WriteWholeFile(InstallFolder() / L"Telconfig.ini", "[TelConfig]\r\nFlag=0\r\n");
    fs::create_directories(UserSettingsFolder());
    WriteWholeFile(UserSettingsFolder() / L"config.ini", "[TelConfig]\r\nOutlineNumber=8\r\n");
    WriteWholeFile(UserSettingsFolder() / L"Telconfig.ini", "[TelConfig]\r\nFlag=0\r\n");

    RunQuietUninstall({L"/REMOVESETTINGS"});
    EXPECT_TRUE(
        WaitUntil([] { return !fs::exists(InstallFolder()) && !fs::exists(UserSettingsFolder()); }, kSetupPatience))
        << "program folder " << fs::exists(InstallFolder()) << ", user's settings " << fs::exists(UserSettingsFolder());
    EXPECT_TRUE(NothingOfTheProgramLeft());
}

// A file in use, held by another session's monitor that no window here shows: the setup
// program and the uninstaller stop before they change anything and say so in their exit code.
struct HeldFileCase {
    const char* Name;
    friend void PrintTo(const HeldFileCase& row, std::ostream* os) { *os << row.Name; }
    bool Uninstall;       // else a new setup over the old version
    const wchar_t* File;  // in the install folder
};

class HeldFile : public Setup, public ::testing::WithParamInterface<HeldFileCase> {};

TEST_P(HeldFile, StopsTheRunWithAnErrorAndLeavesTheOldVersionWhole) {
    InstallSilently();
    // An older version as it stands: its own program file, entry and bare autostart value.
    const std::string oldProgram = "the program of version 0.9";
    WriteWholeFile(InstalledProgram(), oldProgram);
    HKEY entry = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_SET_VALUE, &entry), ERROR_SUCCESS);
    RegSetValueExW(entry, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"0.9"), sizeof L"0.9");
    RegCloseKey(entry);
    ASSERT_TRUE(SetAutostartValue(HKEY_LOCAL_MACHINE, InstalledProgram().wstring()));
    const std::string uninstaller = ReadWholeFile(InstallFolder() / L"Uninstall.exe");

    {
        const THeldFile held(InstallFolder() / GetParam().File);
        ASSERT_TRUE(held.Held());
        const TRunResult run = GetParam().Uninstall ? RunUninstallInPlace() : RunSetup({L"/S"});
        EXPECT_EQ(run.ExitCode, 2u) << run.Output;
    }
    EXPECT_EQ(ReadWholeFile(InstalledProgram()), oldProgram);
    EXPECT_EQ(ReadWholeFile(InstallFolder() / L"Uninstall.exe"), uninstaller);
    EXPECT_EQ(UninstallText(L"DisplayVersion"), std::wstring(L"0.9"));
    EXPECT_EQ(AutostartValue(HKEY_LOCAL_MACHINE), InstalledProgram().wstring());
    EXPECT_TRUE(fs::exists(StartMenuFolder() / (kProduct + L".lnk")));
    EXPECT_FALSE(MonitorProcessId().has_value());
}

INSTANTIATE_TEST_SUITE_P(Runs, HeldFile,
                         ::testing::Values(HeldFileCase{"SetupProgramFile", false, L"CallMonitor.exe"},
                                           HeldFileCase{"SetupUninstallerFile", false, L"Uninstall.exe"},
                                           HeldFileCase{"UninstallerProgramFile", true, L"CallMonitor.exe"}),
                         [](const auto& testCase) { return std::string(testCase.param.Name); });

// Wine keeps no access-control lists, so the rights of a folder outside Program Files show
// in what the setup program asks of icacls.exe: a recorder stands in for it in this prefix's
// system folder (Wine told to load it rather than its own), and the exact command lines it
// was given are compared with those that give the folder Program Files' rights.
class TRecordedIcacls {
public:
    explicit TRecordedIcacls(int exitCode) {
        std::error_code ignored;
        fs::remove(FRecord, ignored);
        FHadOwn = fs::exists(FProgram);
        if (FHadOwn) fs::copy_file(FProgram, FSaved, fs::copy_options::overwrite_existing);
        fs::copy_file(BuiltProgram(COMMAND_RECORDER_EXE), FProgram, fs::copy_options::overwrite_existing);
        HKEY overrides = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &overrides, nullptr);
        RegSetValueExW(overrides, L"icacls.exe", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"native"), sizeof L"native");
        RegCloseKey(overrides);
        SetEnvironmentVariableW(L"CALLMONITOR_RECORD_FILE", FRecord.c_str());
        SetEnvironmentVariableW(L"CALLMONITOR_RECORD_EXIT", std::to_wstring(exitCode).c_str());
    }
    ~TRecordedIcacls() {
        SetEnvironmentVariableW(L"CALLMONITOR_RECORD_FILE", nullptr);
        SetEnvironmentVariableW(L"CALLMONITOR_RECORD_EXIT", nullptr);
        HKEY overrides = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", 0, KEY_SET_VALUE, &overrides) ==
            ERROR_SUCCESS) {
            RegDeleteValueW(overrides, L"icacls.exe");
            RegCloseKey(overrides);
        }
        std::error_code ignored;
        if (FHadOwn) fs::copy_file(FSaved, FProgram, fs::copy_options::overwrite_existing, ignored);
        else fs::remove(FProgram, ignored);
        fs::remove(FSaved, ignored);
        fs::remove(FRecord, ignored);
    }
    TRecordedIcacls(const TRecordedIcacls&) = delete;
    TRecordedIcacls& operator=(const TRecordedIcacls&) = delete;

    // The command lines icacls.exe was started with, in order.
    std::vector<std::string> Commands() const {
        std::vector<std::string> lines;
        std::ifstream in(FRecord, std::ios::binary);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static std::string Program() { return WideToUtf8((SystemFolder(CSIDL_SYSTEM) / L"icacls.exe").wstring()); }

private:
    const fs::path FProgram = SystemFolder(CSIDL_SYSTEM) / L"icacls.exe";
    const fs::path FSaved = fs::temp_directory_path() / L"callmonitor-icacls-own.exe";
    const fs::path FRecord = fs::temp_directory_path() / L"callmonitor-icacls-commands.txt";
    bool FHadOwn = false;
};

const fs::path kOwnFolder = L"C:\\CallCenter\\Zarvel";

struct FolderRightsCase {
    const char* Name;
    friend void PrintTo(const FolderRightsCase& row, std::ostream* os) { *os << row.Name; }
    bool OwnFolder;  // /D= a folder outside Program Files; else the default
    int IcaclsExit;
    std::vector<std::string> Arguments;  // of each icacls command, after the program's path
    bool Installed;
};

class FolderRights : public Setup, public ::testing::WithParamInterface<FolderRightsCase> {
protected:
    void TearDown() override {
        if (fs::exists(kOwnFolder / L"Uninstall.exe")) {
            RunProgram(kOwnFolder / L"Uninstall.exe", {L"/S"}, kSetupPatience);
            WaitUntil([] { return !fs::exists(kOwnFolder / L"CallMonitor.exe"); }, kSetupPatience);
        }
        std::error_code ignored;
        fs::remove_all(kOwnFolder.parent_path(), ignored);
        Setup::TearDown();
    }
};

TEST_P(FolderRights, OutsideProgramFilesAreThoseOfProgramFilesBeforeAnyFileGoesIn) {
    std::vector<std::string> expected;
    const fs::path folderPath = GetParam().OwnFolder ? kOwnFolder : InstallFolder();
    const std::string folder = WideToUtf8(folderPath.wstring());
    for (const std::string& arguments : GetParam().Arguments)
        expected.push_back(
            (std::ostringstream() << '"' << TRecordedIcacls::Program() << "\" \"" << folder << "\" " << arguments)
                .str());

    const TRecordedIcacls icacls(GetParam().IcaclsExit);
    std::vector<std::wstring> arguments{L"/S"};
    if (GetParam().OwnFolder) arguments.push_back(L"/D=" + kOwnFolder.wstring());
    const TRunResult setup = RunSetup(arguments);

    EXPECT_EQ(icacls.Commands(), expected);
    const fs::path program = folderPath / L"CallMonitor.exe";
    if (GetParam().Installed) {
        EXPECT_EQ(setup.ExitCode, 0u) << setup.Output;
        EXPECT_EQ(AutostartValue(HKEY_LOCAL_MACHINE), Quoted(program.wstring()));
        EXPECT_EQ(UninstallText(L"InstallLocation"), folderPath.wstring());
    } else {
        EXPECT_EQ(setup.ExitCode, 2u) << setup.Output;
        EXPECT_FALSE(fs::exists(program));
        EXPECT_FALSE(UninstallEntryExists());
        EXPECT_FALSE(AutostartValue(HKEY_LOCAL_MACHINE).has_value());
    }
}

const std::string kReset = "/reset /T /C /Q";
const std::string kLock =
    "/inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX /Q";

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderRights,
    ::testing::Values(FolderRightsCase{"InProgramFilesKeepsItsRights", false, 0, {}, true},
                      FolderRightsCase{"OutsideGetsProgramFilesRights", true, 0, {kReset, kLock}, true},
                      FolderRightsCase{"RightsThatCannotBeSetStopTheSetup", true, 5, {kReset}, false}),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// tel: and callto: links. The program is declared for both schemes always (its ProgID, its
// Capabilities, the RegisteredApplications value), where Windows 8 and later let the user
// choose it. A scheme's own key, which earlier Windows follow and only one program can have,
// is taken only when no program has it, and removed only while it is still the one this
// installation made.
enum class TUpgrade {
    None,
    SameFolder,         // the setup program run again before the uninstall
    IntoAnotherFolder,  // the second install into a folder of its own
};

struct LinkCase {
    const char* Name;
    std::vector<TOtherProgram> Before;   // schemes another program has before the install
    std::vector<TOtherProgram> Between;  // schemes another program takes after it
    TUpgrade Upgrade;
    friend void PrintTo(const LinkCase& row, std::ostream* os) { *os << row.Name; }
};

class Links : public Setup, public ::testing::WithParamInterface<LinkCase> {
protected:
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(kOwnFolder.parent_path(), ignored);
        Setup::TearDown();
    }
};

TEST_P(Links, AreDeclaredForBothSchemesAndTakeOnlyTheFreeOnesWhichUninstallGivesBack) {
    TOtherPrograms others;
    others.Take(GetParam().Before);
    ASSERT_NO_FATAL_FAILURE(InstallSilently());
    others.Take(GetParam().Between);
    fs::path program = InstalledProgram();
    if (GetParam().Upgrade == TUpgrade::SameFolder) {
        ASSERT_NO_FATAL_FAILURE(InstallSilently());
    } else if (GetParam().Upgrade == TUpgrade::IntoAnotherFolder) {
        const TRecordedIcacls icacls(0);  // Wine keeps no rights (see FolderRights)
        const TRunResult setup = RunSetup({L"/S", L"/D=" + kOwnFolder.wstring()});
        ASSERT_EQ(setup.ExitCode, 0u) << setup.Output;
        program = kOwnFolder / L"CallMonitor.exe";
    }
    ExpectRegisteredForLinks(others, program);

    EXPECT_EQ(RunProgram(program.parent_path() / L"Uninstall.exe", {L"/S"}, kSetupPatience).ExitCode, 0u);
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(program) && LinkRegistrationLeft().empty(); }, kSetupPatience))
        << "left:" << LinkRegistrationLeft();
    ExpectUnregisteredForLinks(others);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, Links,
    ::testing::Values(
        LinkCase{"BothFree", {}, {}, TUpgrade::None},
        LinkCase{"TelTakenForTheMachine", {{HKEY_LOCAL_MACHINE, L"tel"}}, {}, TUpgrade::None},
        LinkCase{"CalltoTakenForTheInstallingUser", {{HKEY_CURRENT_USER, L"callto"}}, {}, TUpgrade::None},
        LinkCase{"BothTaken", {{HKEY_LOCAL_MACHINE, L"tel"}, {HKEY_LOCAL_MACHINE, L"callto"}}, {}, TUpgrade::None},
        LinkCase{"UpgradeKeepsTheSchemesItTook", {}, {}, TUpgrade::SameFolder},
        LinkCase{"UpgradeIntoAnotherFolderMovesTheSchemesItTook", {}, {}, TUpgrade::IntoAnotherFolder},
        LinkCase{"TelTakenAfterTheInstall", {}, {{HKEY_LOCAL_MACHINE, L"tel"}}, TUpgrade::None},
        LinkCase{"TelTakenBeforeAnUpgrade", {}, {{HKEY_LOCAL_MACHINE, L"tel"}}, TUpgrade::SameFolder}),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// A telephone link opened after the silent install, as a browser or `start` opens it, reaches
// the installed program with the link as its argument: with no monitor running, that start
// becomes the monitor and dials the number, cleaned, through the box.
TEST_F(Setup, TelLinkOpenedAfterTheInstallDialsThroughTheBox) {
    // boxsim's stand-in HID.dll in this prefix, and a box for the monitor to claim.
    const TRunResult boxsim = RunProgram(BuiltProgram(BOXSIM_EXE), {L"install"});
    ASSERT_EQ(boxsim.ExitCode, 0u) << boxsim.Output;
    TTestBoxes boxes("setup" + std::to_string(GetCurrentProcessId()));
    boxes.Ok("plug box1");
    ASSERT_NO_FATAL_FAILURE(InstallSilently());

    const TRunResult start =
        RunProgram(SystemFolder(CSIDL_SYSTEM) / L"cmd.exe", {L"/c", L"start", L"tel:+86-138-0013-8000"});
    EXPECT_EQ(start.ExitCode, 0u) << start.Output;
    const auto dialled = [&] {
        for (const std::string& line : boxes.Log("box1"))
            if (line.find("ATD13800138000") != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(WaitUntil(dialled, kSetupPatience))
        << "monitor running: " << MonitorProcessId().has_value() << "; the box received:\n"
        << boxes.Ok("log box1");
}
