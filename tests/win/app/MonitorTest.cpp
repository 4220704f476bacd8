// CallMonitor.exe as the CRM sees it: started, asked, started again, closed.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "RunningMonitor.h"
#include "common/win32/Text.h"

namespace {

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
        EXPECT_EQ(Peer->Request("\x03", kPatience), std::optional<std::string>("\x02" "0"));
    EXPECT_EQ(Peer->Read(), "\x02" "0");
}

TEST_F(Monitor, AnswersWhatCrmpeerAsksOnTheCommandLine) {
    const TRunResult query = RunProgram(BuiltProgram(CRMPEER_EXE), {L"--hex", L"--wait", L"30000", L"query"});
    EXPECT_EQ(query.ExitCode, 0u);
    EXPECT_TRUE(query.Output.ends_with(" 02 30 00\n")) << query.Output;

    const TRunResult dial = RunProgram(BuiltProgram(CRMPEER_EXE), {L"--wait", L"5000", L"dial", L""});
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
    Peer->Send("\x07" "marker");  // a kind the monitor leaves alone

    TChildProcess second(BuiltProgram(CALLMONITOR_EXE), {});
    ASSERT_TRUE(second.Wait(kPatience));
    EXPECT_EQ(second.ExitCode(), 0u);
    // A posted notice is queued when it is posted: all that the second copy announced is here.
    EXPECT_FALSE(Peer->WaitForRecord(0).has_value()) << "a notice came while only the marker was written";
    EXPECT_EQ(Peer->Read(), "\x07" "marker") << "the slot was written";
    EXPECT_EQ(Program->Windows(kMainWindowClass).size(), 1u);

    // The first copy still runs and answers. It handles notices in order, so what it writes
    // first after the marker's notice is this answer.
    Peer->Send("\x03");
    EXPECT_EQ(Peer->WaitForRecord(kPatience), std::optional<std::string>("\x02" "0"));
}

// Once the program has ended, every notice it posted is queued here: the no-box record is
// heard once and nothing follows it.
TEST_F(Monitor, ClosingLeavesNoBoxRecordAndEndsWithCodeZero) {
    Peer->Send("\x07" "marker");
    ASSERT_TRUE(CloseMonitor());
    EXPECT_EQ(Program->ExitCode(), 0u);
    EXPECT_EQ(Peer->WaitForRecord(kPatience), std::optional<std::string>("\x02" "0"));
    EXPECT_FALSE(Peer->WaitForRecord(0).has_value()) << "a record after the no-box record";
    EXPECT_EQ(Peer->Read(), "\x02" "0");
}

}  // namespace
