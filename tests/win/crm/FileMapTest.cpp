// The mailbox's shared objects across processes: the slot, its mutex and its broadcast.
// The other side is crmpeer or this program started again in a helper role.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "WaitUntil.h"
#include "common/Exception.h"
#include "common/win32/Handles.h"
#include "common/win32/WindowsError.h"
#include "crm/MailboxSlot.h"
#include "crm/win32/TFileMap.h"
#include "doubles/CaseName.h"

namespace {

using namespace std::string_literals;

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// A name of this test's own, so that no two tests share a slot.
std::string UniqueName() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return "CallMonitorTest_"s + test->test_suite_name() + "_" + test->name() + "_" +
           std::to_string(GetCurrentProcessId());
}

// Runs the messages of this thread for a while, to give what should not come a chance to.
void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

// Whether another thread can take the mailbox's mutex within waitMs (it is recursive for ours).
bool MutexIsFree(const std::string& name, DWORD waitMs = 5000) {
    bool free = false;
    std::thread([&] {
        HANDLE mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, (name + ".Mtx").c_str());
        if (mutex == nullptr) return;
        const DWORD result = WaitForSingleObject(mutex, waitMs);
        free = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
        if (free) ReleaseMutex(mutex);
        CloseHandle(mutex);
    }).join();
    return free;
}

TRunResult Crmpeer(const std::string& name, const std::vector<std::wstring>& arguments) {
    std::vector<std::wstring> all = {L"--name", Wide(name), L"--wait", L"0"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(BuiltProgram(CRMPEER_EXE), all);
}

// This program started again in a helper role (see main).
std::unique_ptr<TChildProcess> StartHelper(const std::vector<std::wstring>& arguments) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::vector<std::wstring> all = {L"--helper"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return std::make_unique<TChildProcess>(self, all);
}

// An opened mailbox of this test's own, counting the changes it is told about.
struct OpenMailbox {
    explicit OpenMailbox(const std::string& name, std::uint32_t size = 1024) : Map(size) {
        Map.SetMapName(name);
        Map.SetOnChange([this](void* sender) {
            EXPECT_EQ(sender, &Map);
            ++Changes;
        });
        Map.Open();
    }
    TFileMap Map;
    int Changes = 0;
};

struct SizeCase {
    std::uint32_t Asked;
    std::uint32_t Size;
};

TEST(FileMap, ConstructionMakesAHiddenTopLevelWindowAndOpensNothing) {
    for (const SizeCase row : {SizeCase{0, 32}, SizeCase{31, 32}, SizeCase{32, 32}, SizeCase{1024, 1024}}) {
        TFileMap map(row.Asked);
        EXPECT_EQ(map.Size(), row.Size) << row.Asked;
        EXPECT_EQ(map.MapName(), "Unique   &   Common   name");
        EXPECT_EQ(map.MessageName(), "Unique   &   Common   nameSynch-Now");
        ASSERT_NE(map.Window(), nullptr);
        EXPECT_EQ(GetAncestor(map.Window(), GA_PARENT), GetDesktopWindow());
        EXPECT_FALSE(IsWindowVisible(map.Window()));
        EXPECT_TRUE(GetWindowLongPtrA(map.Window(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
        EXPECT_FALSE(map.Active());
        EXPECT_EQ(map.ReadText(), "");
        map.WriteText("x");  // not mapped: nothing happens
        map.Clear();
    }
}

TEST(FileMap, NameOf245BytesIsTakenAnd246IgnoredAndNoneOnceOpen) {
    const std::string base = UniqueName();
    const std::string longest = base + std::string(245 - base.size(), 'n');
    TFileMap map(1024);
    map.SetMapName(longest + "n");
    EXPECT_EQ(map.MapName(), "Unique   &   Common   name");
    map.SetMapName(longest);
    EXPECT_EQ(map.MapName(), longest);
    EXPECT_EQ(map.MessageName().size(), 254u);
    map.Open();
    EXPECT_TRUE(map.Active());
    EXPECT_EQ(map.Message(), RegisterWindowMessageA((longest + "Synch-Now").c_str()));
    map.SetMapName(base);
    EXPECT_EQ(map.MapName(), longest);

    // A second Open keeps the same objects and the slot's content.
    map.WriteText("\x02"
                  "1");
    const UINT message = map.Message();
    map.Open();
    EXPECT_EQ(map.Message(), message);
    EXPECT_EQ(map.ReadText(), "\x02"
                              "1");
    map.Close();
    EXPECT_FALSE(map.Active());
    EXPECT_EQ(map.ReadText(), "");
}

// A name that another kind of object holds makes its step fail: the person is shown the step's
// own text, and the failed call travels with it, with the system's code and reason.
TEST(FileMap, FailedStepShowsItsTextAndTellsTheCall) {
    struct TStepCase {
        const char* Suffix;  // of the name the event takes
        const char* Shown;
        const char* Operation;
    };
    for (const TStepCase row : {TStepCase{"", "创建文件映射对象失败!", "CreateFileMappingA"},
                                TStepCase{".Mtx", "创建互斥对象失败", "CreateMutexA"}}) {
        const std::string name = UniqueName();
        const THandle squatter(CreateEventA(nullptr, TRUE, FALSE, (name + row.Suffix).c_str()));
        ASSERT_TRUE(squatter.Valid());
        TFileMap map(1024);
        map.SetMapName(name);
        try {
            map.Open();
            ADD_FAILURE() << "opened over the event at " << row.Suffix;
        } catch (const TWindowsError& error) {
            EXPECT_EQ(std::string(error.what()), row.Shown);
            EXPECT_EQ(error.Call(), FailedCallText(row.Operation, ERROR_INVALID_HANDLE));
        }
        EXPECT_FALSE(map.Active());
        EXPECT_EQ(map.ReadText(), "");
    }
}

TEST(FileMap, TextOf1023BytesFitsAnd1024RaisesLeavingSlotAndMutexAlone) {
    const std::string name = UniqueName();
    OpenMailbox mailbox(name);
    OpenMailbox other(name);  // sees every broadcast the first one posts
    const std::string fits(1023, 'f');
    mailbox.Map.WriteText(fits);
    EXPECT_EQ(other.Map.ReadText(), fits);
    ASSERT_TRUE(PumpUntil([&] { return other.Changes == 1; }));

    try {
        mailbox.Map.WriteText(std::string(1024, 'x'));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "写字符串失败，字符串太大！");
    }
    EXPECT_EQ(other.Map.ReadText(), fits);
    EXPECT_FALSE(mailbox.Map.Locked());
    EXPECT_TRUE(MutexIsFree(name));
    PumpFor(300);
    EXPECT_EQ(other.Changes, 1) << "a refused text is not announced";
}

TEST(FileMap, OwnBroadcastIsIgnoredAndEachForeignOneRaisesOneChange) {
    const std::string name = UniqueName();
    OpenMailbox monitor(name);
    OpenMailbox neighbour(name);

    // One write posts one broadcast: the neighbour sees it once, the writer never.
    monitor.Map.WriteText("\x02"
                          "0");
    ASSERT_TRUE(PumpUntil([&] { return neighbour.Changes == 1; }));
    PumpFor(300);
    EXPECT_EQ(neighbour.Changes, 1);
    EXPECT_EQ(monitor.Changes, 0);

    // Another process's write.
    EXPECT_EQ(Crmpeer(name, {L"send", L"state-query", L""}).ExitCode, 0u);
    ASSERT_TRUE(PumpUntil([&] { return monitor.Changes == 1; }));
    PumpFor(300);
    EXPECT_EQ(monitor.Changes, 1);

    // The message itself: only the number and another window's handle count.
    const HWND window = monitor.Map.Window();
    const UINT number = monitor.Map.Message();
    struct Row {
        UINT Number;
        WPARAM From;
        int Changes;
    };
    for (const Row row :
         {Row{number, reinterpret_cast<WPARAM>(window), 0},
          // the same low bits: the whole value tells the windows apart
          Row{number, reinterpret_cast<WPARAM>(window) ^ (WPARAM{1} << (sizeof(WPARAM) * 8 - 1)), 1},
          Row{number, reinterpret_cast<WPARAM>(neighbour.Map.Window()), 1}, Row{number, 0, 1}, Row{number + 1, 0, 0}}) {
        monitor.Changes = 0;
        EXPECT_EQ(SendMessageA(window, row.Number, row.From, 0), 0);
        EXPECT_EQ(monitor.Changes, row.Changes) << row.Number << " " << row.From;
    }
    monitor.Map.Close();
    monitor.Changes = 0;
    SendMessageA(window, number, 0, 0);
    EXPECT_EQ(monitor.Changes, 0) << "a closed mailbox raises nothing";
}

struct RecordCase {
    const char* Name;
    std::string Record;
    std::string Hex;  // the record and its NUL, as crmpeer shows them
    friend void PrintTo(const RecordCase& row, std::ostream* os) { *os << row.Name; }
};

class RecordBytes : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordBytes, ReachTheOtherProcessUnchangedBothWays) {
    const std::string name = UniqueName();
    OpenMailbox monitor(name);

    monitor.Map.Clear();
    monitor.Map.WriteText(GetParam().Record);
    const TRunResult read = Crmpeer(name, {L"--hex", L"read"});
    EXPECT_EQ(read.ExitCode, 0u);
    EXPECT_NE(read.Output.find(" " + GetParam().Hex + "\n"), std::string::npos) << read.Output;

    monitor.Map.Clear();
    const TRunResult sent = Crmpeer(name, {L"raw", Wide(GetParam().Hex.substr(0, GetParam().Hex.size() - 3))});
    EXPECT_EQ(sent.ExitCode, 0u) << sent.Output;
    ASSERT_TRUE(PumpUntil([&] { return monitor.Changes == 1; }));
    EXPECT_EQ(monitor.Map.ReadText(), GetParam().Record);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordBytes,
                         ::testing::Values(RecordCase{"CallerNumber",
                                                      "\x01"
                                                      "0123",
                                                      "01 30 31 32 33 00"},
                                           RecordCase{"BoxPresent",
                                                      "\x02"
                                                      "1",
                                                      "02 31 00"},
                                           RecordCase{"NoBox",
                                                      "\x02"
                                                      "0",
                                                      "02 30 00"},
                                           RecordCase{"StateQuery", "\x03", "03 00"},
                                           RecordCase{"InfoText",
                                                      "\x04"
                                                      "挂机成功",
                                                      "04 B9 D2 BB FA B3 C9 B9 A6 00"},
                                           RecordCase{"DialRequest",
                                                      "\x05"
                                                      "0,123",
                                                      "05 30 2C 31 32 33 00"}),
                         CaseName{});

TEST(FileMap, ChineseTextFromTheCommandLineArrivesAsCodePage936) {
    const std::string name = UniqueName();
    OpenMailbox monitor(name);
    EXPECT_EQ(Crmpeer(name, {L"send", L"info-text", L"挂机成功"}).ExitCode, 0u);
    ASSERT_TRUE(PumpUntil([&] { return monitor.Changes == 1; }));
    EXPECT_EQ(monitor.Map.ReadText(), "\x04"
                                      "挂机成功");
}

TEST(FileMap, PeerThatEndsHoldingTheMutexDoesNotLockTheWriterOut) {
    const std::string name = UniqueName();
    OpenMailbox monitor(name);
    auto holder = StartHelper({L"hold-mutex", Wide(name)});
    ASSERT_TRUE(holder->Wait(30000));
    ASSERT_EQ(holder->ExitCode(), 0u) << "the helper did not take the mutex";

    monitor.Map.WriteText("\x02"
                          "0");
    EXPECT_EQ(monitor.Map.ReadText(), "\x02"
                                      "0");
    EXPECT_FALSE(monitor.Map.Locked());
    EXPECT_TRUE(MutexIsFree(name)) << "the abandoned mutex was not released after the copy";
    monitor.Map.WriteText("\x02"
                          "1");
    EXPECT_EQ(monitor.Map.ReadText(), "\x02"
                                      "1");
}

// The CRM's dial request waits in the slot, its notice not yet acted on, when the monitor
// writes a record of its own: the request comes back to the monitor instead of being lost,
// the CRM reads the record, and the mutex is free again.
TEST(FileMap, TheProgramsOwnRecordTakesOutAWaitingDialRequest) {
    const std::string name = UniqueName();
    OpenMailbox monitor(name);
    EXPECT_EQ(Crmpeer(name, {L"send", L"dial-request", L"88776655"}).ExitCode, 0u);

    EXPECT_EQ(monitor.Map
                  .WriteOwnRecord("\x01"
                                  "13800138000",
                                  100)
                  .TakenRequest,
              "\x05"
              "88776655");
    EXPECT_FALSE(monitor.Map.Locked());
    EXPECT_TRUE(MutexIsFree(name));
    const TRunResult read = Crmpeer(name, {L"--hex", L"read"});
    EXPECT_NE(read.Output.find(" 01 31 33 38 30 30 31 33 38 30 30 30 00\n"), std::string::npos) << read.Output;

    // A waiting state query is replaced; a record too big leaves a waiting dial request in place.
    EXPECT_EQ(Crmpeer(name, {L"send", L"state-query", L""}).ExitCode, 0u);
    EXPECT_EQ(monitor.Map
                  .WriteOwnRecord("\x02"
                                  "1",
                                  100)
                  .TakenRequest,
              "");
    EXPECT_EQ(monitor.Map.ReadText(), "\x02"
                                      "1");
    EXPECT_EQ(Crmpeer(name, {L"send", L"dial-request", L"123"}).ExitCode, 0u);
    EXPECT_FALSE(monitor.Map.WriteOwnRecord(std::string(1024, 'x'), 100).Written);
    EXPECT_EQ(monitor.Map.ReadText(), "\x05"
                                      "123");
    EXPECT_TRUE(MutexIsFree(name));
}

// Another process holds the mutex: the monitor's side gives up after its limit, having
// changed nothing, and has the slot again once it is let go; an abandoned mutex is held, but
// the slot it guards is trusted with nothing.
TEST(FileMap, HeldMutexKeepsTheWriterOutForItsLimitOnlyAndAnAbandonedOneLeavesNothingToAct) {
    const std::string name = UniqueName();
    OpenMailbox monitor(name);
    EXPECT_EQ(Crmpeer(name, {L"send", L"dial-request", L"123"}).ExitCode, 0u);
    auto holder = StartHelper({L"hold-mutex", Wide(name), L"hold"});
    ASSERT_TRUE(WaitUntil([&] { return !MutexIsFree(name, 0); }));
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(monitor.Map.TakeRequest(200).Hold, TSlotHold::Busy);
    EXPECT_EQ(monitor.Map
                  .WriteOwnRecord("\x02"
                                  "1",
                                  200)
                  .Hold,
              TSlotHold::Busy);
    EXPECT_LT(GetTickCount64() - start, 5000u) << "waited past the limit";
    EXPECT_FALSE(monitor.Map.Locked());
    EXPECT_EQ(monitor.Map.ReadText(), "\x05"
                                      "123");
    holder->Stop();  // ends holding it
    const TRequestTake take = monitor.Map.TakeRequest(5000);
    EXPECT_EQ(take.Hold, TSlotHold::Abandoned);
    EXPECT_EQ(take.Text, "");
    EXPECT_EQ(monitor.Map.ReadText(), "") << "the slot is emptied";
    EXPECT_TRUE(MutexIsFree(name));
}

struct ForeignMappingCase {
    const char* Name;
    std::uint32_t Bytes;
    friend void PrintTo(const ForeignMappingCase& row, std::ostream* os) { *os << row.Name; }
};

class ForeignMapping : public ::testing::TestWithParam<ForeignMappingCase> {};

// A slot without a NUL inside the real view holds no complete record: nothing is read from
// it, and nothing past the view is touched.
TEST_P(ForeignMapping, FullOfNonZeroBytesHoldsNoRecordAndIsNotReadPastTheView) {
    const std::string name = UniqueName();
    auto creator = StartHelper({L"fill-mapping", Wide(name), std::to_wstring(GetParam().Bytes)});
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, (name + ".ready").c_str());
    ASSERT_EQ(WaitForSingleObject(ready, 30000), WAIT_OBJECT_0);
    CloseHandle(ready);

    OpenMailbox monitor(name);
    const std::size_t view = monitor.Map.ViewBytes();
    ASSERT_GE(view, GetParam().Bytes);
    EXPECT_EQ(monitor.Map.ReadText(), "");

    monitor.Map.Clear();
    monitor.Map.WriteText("\x02"
                          "0");
    EXPECT_EQ(monitor.Map.ReadText(), "\x02"
                                      "0");
    creator->Stop();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ForeignMapping,
                         ::testing::Values(ForeignMappingCase{"Smaller", 100}, ForeignMappingCase{"Agreed", 1024}),
                         CaseName{});

// Helper roles, run in a process of their own.
// Takes the mutex and ends without releasing it (abandoned), or holds it until stopped.
int HoldMutexAndEnd(const std::string& name, bool holdUntilStopped) {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, (name + ".Mtx").c_str());
    if (mutex == nullptr || WaitForSingleObject(mutex, 10000) != WAIT_OBJECT_0) return 1;
    if (holdUntilStopped) Sleep(INFINITE);
    ExitProcess(0);  // without releasing: the mutex is abandoned
}

int FillMapping(const std::string& name, std::uint32_t bytes) {
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes, name.c_str());
    auto* view = static_cast<std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (view == nullptr) return 1;
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(view, &info, sizeof info);
    std::memset(view, 'A', info.RegionSize);
    SetEvent(CreateEventA(nullptr, TRUE, FALSE, (name + ".ready").c_str()));
    Sleep(INFINITE);  // holds the mapping until stopped
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--helper") {
        const std::string role = argv[2];
        if (role == "hold-mutex" && (argc == 4 || argc == 5)) return HoldMutexAndEnd(argv[3], argc == 5);
        if (role == "fill-mapping" && argc == 5)
            return FillMapping(argv[3], static_cast<std::uint32_t>(std::stoul(argv[4])));
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
