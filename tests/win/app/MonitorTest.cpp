// CallMonitor.exe as the CRM sees it: started, asked, started again, closed.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include <map>
#include <memory>
#include <string>

#include "RunningMonitor.h"
#include "common/win32/Text.h"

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

// A copy started elevated by an earlier version made the single-instance mutex with its
// elevated default rights, which let this user's normal start in no more than this mutex
// made for SYSTEM alone does: refused the mutex, a start takes it for the running copy and
// ends at once.
TEST(SingleInstance, MutexThatRefusesThisUserCountsAsTheRunningCopy) {
    PSECURITY_DESCRIPTOR systemOnly = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;SY)", SDDL_REVISION_1, &systemOnly,
                                                                     nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, systemOnly, FALSE};
    HANDLE held = CreateMutexA(&attributes, FALSE, "SingleApp");
    const DWORD made = GetLastError();
    LocalFree(systemOnly);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(made, static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "another monitor runs in this Wine prefix";
    ASSERT_EQ(CreateMutexA(nullptr, FALSE, "SingleApp"), nullptr) << "the mutex lets this user in";

    TChildProcess refused(BuiltProgram(CALLMONITOR_EXE), {});
    const bool ended = refused.Wait(kPatience);
    CloseHandle(held);
    ASSERT_TRUE(ended) << "the program ran beside the copy that holds the mutex";
    EXPECT_EQ(refused.ExitCode(), 0u);
    EXPECT_FALSE(MailboxExists());
}

}  // namespace
