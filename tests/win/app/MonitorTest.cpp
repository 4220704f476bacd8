// CallMonitor.exe as the CRM sees it: started, asked, started again, closed.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RunningMonitor.h"
#include "common/win32/Text.h"
#include "doubles/CaseName.h"

namespace {

using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// Windows Vista's names, which the program's API level (XP's) leaves out.
constexpr SECURITY_INFORMATION kLabelSecurityInformation = 0x10;
constexpr BYTE kMandatoryLabelAceType = 0x11;
constexpr DWORD kNoWriteUp = 0x1;

class Monitor : public RunningMonitor {
protected:
    void SetUp() override { StartMonitor(); }
};

TEST_F(Monitor, StartsHiddenWritesNothingAndAnswersStateQueries) {
    const std::vector<HWND> windows = Program->Windows(kMainWindowClass);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_FALSE(IsWindowVisible(windows[0]));
    EXPECT_EQ(Peer->Read(), "");

    for (int query = 0; query < 3; ++query)
        EXPECT_EQ(Peer->Request("\x03", kPatience), std::optional<std::string>("\x02"
                                                                               "0"));
    EXPECT_EQ(Peer->Read(), "\x02"
                            "0");
}

TEST_F(Monitor, AnswersWhatCrmpeerAsksOnTheCommandLine) {
    // A query ends at its answer: crmpeer may wait as long as the test would. A dial listens for
    // its whole wait. Each run is given its wait and a start's worth of patience.
    const TRunResult query = RunProgram(BuiltProgram(CRMPEER_EXE),
                                        {L"--hex", L"--wait", std::to_wstring(kPatience), L"query"}, 2 * kPatience);
    EXPECT_EQ(query.ExitCode, 0u);
    EXPECT_TRUE(query.Output.ends_with(" 02 30 00\n")) << query.Output;

    const TRunResult dial = RunProgram(BuiltProgram(CRMPEER_EXE), {L"--wait", L"5000", L"dial", L""}, 5000 + kPatience);
    EXPECT_EQ(dial.ExitCode, 0u);
    const std::string invalidNumber = GbkToUtf8("电话号码无效，无法完成拨号请求！");
    EXPECT_NE(dial.Output.find(" info-text " + invalidNumber + "\n"), std::string::npos) << dial.Output;
}

TEST_F(Monitor, WatchPrintsTheRecordsTheMonitorWrites) {
    TChildProcess watch(BuiltProgram(CRMPEER_EXE), {L"--hex", L"watch"}, true);
    // Until watch has opened the mailbox it hears nothing: ask until it has heard an answer.
    bool heard = false;
    for (int attempt = 0; attempt < 30 && !heard; ++attempt) {
        Peer->Request("\x03", kPatience);
        while (const std::optional<std::string> line = watch.ReadLine(1000))
            if (line->ends_with(" 02 30 00")) heard = true;
    }
    EXPECT_TRUE(heard);
}

TEST_F(Monitor, SecondCopyEndsAtOnceWithoutATrace) {
    Peer->Send("\x07"
               "marker");  // a kind the monitor leaves alone

    TChildProcess second(BuiltProgram(CALLMONITOR_EXE), {});
    ASSERT_TRUE(second.Wait(kPatience));
    EXPECT_EQ(second.ExitCode(), 0u);
    // A posted notice is queued when it is posted: all that the second copy announced is here.
    EXPECT_FALSE(Peer->WaitForRecord(0).has_value()) << "a notice came while only the marker was written";
    EXPECT_EQ(Peer->Read(), "\x07"
                            "marker")
        << "the slot was written";
    EXPECT_EQ(Program->Windows(kMainWindowClass).size(), 1u);

    // The first copy still runs and answers. It handles notices in order, so what it writes
    // first after the marker's notice is this answer.
    Peer->Send("\x03");
    EXPECT_EQ(Peer->WaitForRecord(kPatience), std::optional<std::string>("\x02"
                                                                         "0"));
}

std::string SidText(PSID sid) {
    LPSTR text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "(no SID)";
    const std::string copy = text;
    LocalFree(text);
    return copy;
}

std::string ProcessUser() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    BYTE user[256];
    DWORD size = sizeof user;
    const bool known = GetTokenInformation(token, TokenUser, user, size, &size);
    CloseHandle(token);
    return known ? SidText(reinterpret_cast<TOKEN_USER*>(user)->User.Sid) : "(no user)";
}

bool WindowsHasLabels() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExW(&version) && version.dwMajorVersion >= 6;
}

// An object's security as another process reads it: who its DACL lets in, with what, and
// its integrity label (level and policy), "(none)" without one.
struct TObjectSecurity {
    std::map<std::string, DWORD> Allowed;  // SID -> access mask
    int Denials = 0;
    std::string Label = "(none)";
};

TObjectSecurity SecurityOf(HANDLE object) {
    TObjectSecurity security;
    PACL dacl = nullptr, sacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const SECURITY_INFORMATION wanted =
        DACL_SECURITY_INFORMATION | (WindowsHasLabels() ? kLabelSecurityInformation : 0);
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, wanted, nullptr, nullptr, &dacl, &sacl, &descriptor) != ERROR_SUCCESS)
        return security;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        GetAce(dacl, i, reinterpret_cast<void**>(&ace));
        if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE) security.Allowed[SidText(&ace->SidStart)] = ace->Mask;
        else ++security.Denials;
    }
    for (DWORD i = 0; sacl != nullptr && i < sacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;  // a label's entry has the same layout
        GetAce(sacl, i, reinterpret_cast<void**>(&ace));
        if (ace->Header.AceType == kMandatoryLabelAceType)
            security.Label = SidText(&ace->SidStart) + (ace->Mask == kNoWriteUp ? " no-write-up" : " other policy");
    }
    LocalFree(descriptor);
    return security;
}

// The mailbox's mapping, its mutex and the single-instance mutex, as an elevated monitor
// makes them for a CRM and later starts that are not elevated: each lets in the log-on user,
// SYSTEM and the administrators with every right, nobody else, and where Windows has
// integrity levels it is labelled medium, so that a writer below high is let in. (Wine
// keeps the entries' GENERIC_ALL as given; Windows maps it to the object's full rights.)
TEST_F(Monitor, SharedObjectsLetInTheUserSystemAndAdministratorsAtMediumLevel) {
    struct SharedObject {
        const char* Name;
        bool Mapping;
        DWORD FullRights;
    };
    const std::string mutexName = std::string(kCrmMailboxName) + ".Mtx";
    for (const SharedObject object : {SharedObject{kCrmMailboxName, true, SECTION_ALL_ACCESS},
                                      SharedObject{mutexName.c_str(), false, MUTEX_ALL_ACCESS},
                                      SharedObject{"SingleApp", false, MUTEX_ALL_ACCESS}}) {
        SCOPED_TRACE(object.Name);
        HANDLE handle = object.Mapping ? OpenFileMappingA(READ_CONTROL, FALSE, object.Name)
                                       : OpenMutexA(READ_CONTROL, FALSE, object.Name);
        ASSERT_NE(handle, nullptr);
        TObjectSecurity security = SecurityOf(handle);
        CloseHandle(handle);

        for (auto& [sid, mask] : security.Allowed)
            if (mask == object.FullRights) mask = GENERIC_ALL;
        EXPECT_THAT(security.Allowed,
                    UnorderedElementsAre(Pair(ProcessUser(), GENERIC_ALL), Pair("S-1-5-18", GENERIC_ALL),
                                         Pair("S-1-5-32-544", GENERIC_ALL)));
        EXPECT_EQ(security.Denials, 0);
        EXPECT_EQ(security.Label, WindowsHasLabels() ? "S-1-16-8192 no-write-up" : "(none)");
    }
}

// Once the program has ended, every notice it posted is queued here: the no-box record is
// heard once and nothing follows it.
TEST_F(Monitor, ClosingLeavesNoBoxRecordAndEndsWithCodeZero) {
    Peer->Send("\x07"
               "marker");
    ASSERT_TRUE(CloseMonitor());
    EXPECT_EQ(Program->ExitCode(), 0u);
    EXPECT_EQ(Peer->WaitForRecord(kPatience), std::optional<std::string>("\x02"
                                                                         "0"));
    EXPECT_FALSE(Peer->WaitForRecord(0).has_value()) << "a record after the no-box record";
    EXPECT_EQ(Peer->Read(), "\x02"
                            "0");
}

// A window of the monitor's main window class, as a copy of it shows one.
class TCopyWindow {
public:
    TCopyWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kMainWindowClass;
        RegisterClassW(&windowClass);
        FWindow = CreateWindowExW(0, kMainWindowClass, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    }
    ~TCopyWindow() {
        if (FWindow != nullptr) DestroyWindow(FWindow);
        UnregisterClassW(kMainWindowClass, GetModuleHandleW(nullptr));
    }
    TCopyWindow(const TCopyWindow&) = delete;
    TCopyWindow& operator=(const TCopyWindow&) = delete;
    bool Made() const { return FWindow != nullptr; }

private:
    HWND FWindow = nullptr;
};

// "SingleApp" is a common name. A mutex of that name, found or refused, is a running copy's
// only when that copy's main window is there or comes within a few seconds: a copy of higher
// standing (an elevated copy of an earlier version, whose mutex refuses this user) or one that
// is just starting. Another program's mutex alone keeps no monitor from starting, and the
// monitor's log says why it ran beside it.
struct ForeignMutexCase {
    const char* Name;
    friend void PrintTo(const ForeignMutexCase& row, std::ostream* os) { *os << row.Name; }
    const wchar_t* Security;  // of the mutex, in SDDL; nullptr: the default, which lets this user in
    bool CopyWindow;          // a main window comes just after the start
    bool Runs;
};

class ForeignMutex : public ::testing::TestWithParam<ForeignMutexCase> {};

TEST_P(ForeignMutex, IsARunningCopysOnlyWithItsMainWindow) {
    const ForeignMutexCase& row = GetParam();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (row.Security != nullptr) {
        ASSERT_TRUE(
            ConvertStringSecurityDescriptorToSecurityDescriptorW(row.Security, SDDL_REVISION_1, &descriptor, nullptr));
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // Held until the case ends, however it ends: the next cases must not meet it.
    const std::unique_ptr<void, decltype(&CloseHandle)> held(
        CreateMutexA(descriptor != nullptr ? &attributes : nullptr, FALSE, "SingleApp"), &CloseHandle);
    const DWORD made = GetLastError();
    if (descriptor != nullptr) LocalFree(descriptor);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(made, static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "another monitor runs in this Wine prefix";
    if (row.Security != nullptr) {
        ASSERT_EQ(CreateMutexA(nullptr, FALSE, "SingleApp"), nullptr) << "the mutex lets this user in";
    }

    TChildProcess monitor(BuiltProgram(CALLMONITOR_EXE), {});
    std::optional<TCopyWindow> copy;
    if (row.CopyWindow) {
        copy.emplace();
        ASSERT_TRUE(copy->Made());
    }
    if (row.Runs) {
        const bool started = WaitUntil(
            [&] { return monitor.Wait(0) || (MailboxExists() && !monitor.Windows(kMainWindowClass).empty()); });
        ASSERT_TRUE(started && !monitor.Wait(0)) << "the monitor did not start beside another program's mutex";
        const HWND mainWindow = monitor.Windows(kMainWindowClass).at(0);
        const std::vector<std::wstring> log = LogLines(mainWindow);
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::wstring& line) {
            return line.find(L"SingleApp") != std::wstring::npos;
        })) << "the log does not say why it runs";
        TCrmPeer peer;
        EXPECT_EQ(peer.Request("\x03", kPatience), std::optional<std::string>("\x02"
                                                                              "0"));
        PostMessageW(mainWindow, WM_CLOSE, 0, 0);
        EXPECT_TRUE(monitor.Wait(kPatience));
    } else {
        const bool ended = monitor.Wait(kPatience);
        ASSERT_TRUE(ended) << "the program ran beside a copy that shows its main window";
        EXPECT_EQ(monitor.ExitCode(), 0u);
        EXPECT_FALSE(MailboxExists());
    }
    if (!monitor.Wait(0)) monitor.Stop(kMainWindowClass);
}

INSTANTIATE_TEST_SUITE_P(SingleInstance, ForeignMutex,
                         ::testing::Values(ForeignMutexCase{"FoundWithoutACopy", nullptr, false, true},
                                           ForeignMutexCase{"RefusedWithoutACopy", L"D:P(A;;GA;;;SY)", false, true},
                                           ForeignMutexCase{"FoundWithACopyStartingItsWindow", nullptr, true, false},
                                           ForeignMutexCase{"RefusedWithACopysWindow", L"D:P(A;;GA;;;SY)", true,
                                                            false}),
                         CaseName{});

}  // namespace
