// The Windows Installer package as IT deploys it (msiexec /i ... /qn, msiexec /x ... /qn), in
// a Wine prefix of its own: what it installs and registers, a newer package replacing an
// older one, and what uninstalling leaves behind. The package has the bitness of this test,
// so the folders and registry views seen here are the ones it writes.
#include <windows.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Autostart.h"
#include "ChildProcess.h"
#include "CrmPeer.h"
#include "Installed.h"
#include "LinkRegistration.h"
#include "WaitUntil.h"
#include "common/win32/Text.h"

namespace fs = std::filesystem;

namespace {
constexpr const wchar_t* kUninstallList = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr DWORD kInstallerPatience = 180000;  // ms: msiexec's start and work under Wine on a loaded machine

// Windows puts a per-machine package's Start-menu folder among all users' programs; Wine 8's
// msiexec puts it among the installing user's. Either is the package's.
bool StartMenuShortcutExists() {
    for (const int programs : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS})
        if (fs::exists(SystemFolder(programs) / kProduct / (kProduct + L".lnk"))) return true;
    return false;
}
bool StartMenuFolderExists() {
    return fs::exists(SystemFolder(CSIDL_COMMON_PROGRAMS) / kProduct) ||
           fs::exists(SystemFolder(CSIDL_PROGRAMS) / kProduct);
}

std::optional<std::wstring> TextValue(HKEY key, const wchar_t* name) {
    wchar_t data[1024] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) return std::nullopt;
    return std::wstring(data);
}

// The installed-programs entries that name the product: their versions, in the list's order.
std::vector<std::wstring> InstalledVersions() {
    std::vector<std::wstring> versions;
    HKEY list = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallList, 0, KEY_READ, &list) != ERROR_SUCCESS) return versions;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        if (RegEnumKeyExW(list, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY entry = nullptr;
        if (RegOpenKeyExW(list, name, 0, KEY_READ, &entry) != ERROR_SUCCESS) continue;
        if (TextValue(entry, L"DisplayName") == kProduct)
            versions.push_back(TextValue(entry, L"DisplayVersion").value_or(L"(no version)"));
        RegCloseKey(entry);
    }
    RegCloseKey(list);
    return versions;
}

TRunResult Msiexec(const std::vector<std::wstring>& arguments) {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    return RunProgram(fs::path(system) / L"msiexec.exe", arguments, kInstallerPatience);
}

const std::wstring kPackage = BuiltProgram(CALLMONITOR_MSI);
const std::wstring kNextPackage = BuiltProgram(CALLMONITOR_NEXT_MSI);

// What is left of the program, for a failure's message; empty when nothing is.
std::string Leftovers() {
    std::string left;
    if (fs::exists(InstalledProgram())) left += " program;";
    if (StartMenuFolderExists()) left += " start menu;";
    if (!InstalledVersions().empty()) left += " installed-programs entry;";
    if (AutostartValue(HKEY_LOCAL_MACHINE)) left += " autostart value;";
    return left + LinkRegistrationLeft();
}

class Msi : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    static void Clear() {
        ASSERT_TRUE(CloseEveryMonitor()) << "a monitor did not end";
        for (const std::wstring& package : {kPackage, kNextPackage}) Msiexec({L"/x", package, L"/qn"});
        std::error_code ignored;
        fs::remove_all(InstallFolder(), ignored);
        DeleteAutostartValue(HKEY_LOCAL_MACHINE);
        DeleteAutostartValue(HKEY_CURRENT_USER);
        RemoveLinkRegistration();
    }

    static void Install(const std::wstring& package) {
        const TRunResult run = Msiexec({L"/i", package, L"/qn"});
        ASSERT_EQ(run.ExitCode, 0u) << run.Output;
        ASSERT_TRUE(fs::exists(InstalledProgram()));
    }
};
}  // namespace

TEST_F(Msi, SilentInstallRegistersTheProgramAsTheSetupProgramDoesAndUninstallLeavesNothing) {
    ASSERT_NO_FATAL_FAILURE(Install(kPackage));
    EXPECT_EQ(ReadWholeFile(InstalledProgram()), ReadWholeFile(fs::path(BuiltProgram(CALLMONITOR_EXE))));
    EXPECT_TRUE(StartMenuShortcutExists());
    EXPECT_EQ(InstalledVersions(), std::vector<std::wstring>{CALLMONITOR_VERSION});
    EXPECT_EQ(AutostartValue(HKEY_LOCAL_MACHINE), Quoted(InstalledProgram().wstring()));

    // The installed monitor runs and, at its start, keeps the package's value as it is.
    {
        TChildProcess monitor(InstalledProgram().wstring(), {});
        ASSERT_TRUE(WaitUntil(MonitorReady)) << "the installed monitor did not start";
        EXPECT_EQ(AutostartValue(HKEY_LOCAL_MACHINE), Quoted(InstalledProgram().wstring()));
        EXPECT_FALSE(AutostartValue(HKEY_CURRENT_USER).has_value());
        monitor.Stop(kMainWindowClass);
    }

    const TRunResult removal = Msiexec({L"/x", kPackage, L"/qn"});
    EXPECT_EQ(removal.ExitCode, 0u) << removal.Output;
    EXPECT_EQ(Leftovers(), "");
    EXPECT_FALSE(fs::exists(InstallFolder()));
}

TEST_F(Msi, NewerPackageReplacesTheOlderOneAndKeepsTheSettings) {
    ASSERT_NO_FATAL_FAILURE(Install(kPackage));
    const std::string config = "[TelConfig]\r\nOutlineNumber=9\r\n";
    const std::string telConfig = "[TelConfig]\r\nFlag=0\r\n";
    WriteWholeFile(InstallFolder() / L"config.ini", config);
    WriteWholeFile(InstallFolder() / L"Telconfig.ini", telConfig);

    ASSERT_NO_FATAL_FAILURE(Install(kNextPackage));
    EXPECT_EQ(InstalledVersions(), std::vector<std::wstring>{CALLMONITOR_NEXT_VERSION});
    EXPECT_EQ(ReadWholeFile(InstalledProgram()), ReadWholeFile(fs::path(BuiltProgram(CALLMONITOR_EXE))));
    EXPECT_EQ(ReadWholeFile(InstallFolder() / L"config.ini"), config);
    EXPECT_EQ(ReadWholeFile(InstallFolder() / L"Telconfig.ini"), telConfig);
    EXPECT_EQ(AutostartValue(HKEY_LOCAL_MACHINE), Quoted(InstalledProgram().wstring()));
    EXPECT_TRUE(StartMenuShortcutExists());

    // Removing it keeps the settings, as the setup program's uninstaller does by default.
    const TRunResult removal = Msiexec({L"/x", kNextPackage, L"/qn"});
    EXPECT_EQ(removal.ExitCode, 0u) << removal.Output;
    EXPECT_EQ(Leftovers(), "");
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(InstallFolder())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<fs::path>{L"Telconfig.ini", L"config.ini"}));
}

// tel: and callto: links, as the setup program registers them: the program declared for both
// schemes always, a scheme's own key only where no program has one. Windows Installer removes
// what a package installed, so uninstalling takes away the keys it made and nothing else.
struct MsiLinkCase {
    const char* Name;
    std::vector<TOtherProgram> Before;  // schemes another program has before the install
    bool Upgrade;                       // the newer package installed over the first
    friend void PrintTo(const MsiLinkCase& row, std::ostream* os) { *os << row.Name; }
};

class MsiLinks : public Msi, public ::testing::WithParamInterface<MsiLinkCase> {};

TEST_P(MsiLinks, AreDeclaredForBothSchemesAndTakeOnlyTheFreeOnesWhichUninstallGivesBack) {
    TOtherPrograms others;
    others.Take(GetParam().Before);
    ASSERT_NO_FATAL_FAILURE(Install(kPackage));
    if (GetParam().Upgrade) {
        ASSERT_NO_FATAL_FAILURE(Install(kNextPackage));
    }
    ExpectRegisteredForLinks(others);

    const TRunResult removal = Msiexec({L"/x", GetParam().Upgrade ? kNextPackage : kPackage, L"/qn"});
    EXPECT_EQ(removal.ExitCode, 0u) << removal.Output;
    ExpectUnregisteredForLinks(others);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, MsiLinks,
    ::testing::Values(MsiLinkCase{"BothFree", {}, false},
                      MsiLinkCase{"TelTakenForTheMachine", {{HKEY_LOCAL_MACHINE, L"tel"}}, false},
                      MsiLinkCase{"CalltoTakenForTheInstallingUser", {{HKEY_CURRENT_USER, L"callto"}}, false},
                      MsiLinkCase{"UpgradeKeepsTheSchemesItTook", {}, true},
                      MsiLinkCase{"UpgradeLeavesAnotherProgramsScheme", {{HKEY_LOCAL_MACHINE, L"callto"}}, true}),
    [](const auto& testCase) { return std::string(testCase.param.Name); });
