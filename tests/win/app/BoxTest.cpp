// CallMonitor.exe with an emulated box: what the CRM hears when the box comes, rings, dials
// and goes. Nothing here is mocked: the program's own HID code talks to boxsim.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "Emulator.h"
#include "RunningMonitor.h"

namespace {

using ::testing::HasSubstr;

const std::string kPresent = "\x02" "1";
const std::string kAbsent = "\x02" "0";

class MonitorWithBox : public RunningMonitor {
protected:
    std::string Ok(const std::string& command) {
        const std::string reply = Boxes.Execute(command);
        EXPECT_EQ(reply.rfind("ok", 0), 0u) << command << ": " << reply;
        return reply;
    }
    // The next record the monitor writes. A box pulled out may first fail its reads, and
    // the CRM hears of that too; those texts are passed over.
    std::string NextRecord() {
        for (;;) {
            const std::string record = Peer->WaitForRecord(kPatience).value_or("(none)");
            if (record.rfind("\x04" "READ ERROR", 0) != 0) return record;
        }
    }
    // Whether the monitor writes this record before it has been quiet for kPatience.
    bool Hears(const std::string& wanted) {
        while (const std::optional<std::string> record = Peer->WaitForRecord(kPatience))
            if (*record == wanted) return true;
        return false;
    }
    // Until the monitor has looked at the box: its scan opens each new box once.
    void AwaitSeen(const std::string& name) {
        AwaitStatus(name, "an open", [](const Emulator::DeviceStatus& status) { return status.opens > 0; });
    }
    // Until the monitor reads the box: a box's reports reach only the handles open on it.
    void AwaitReading(const std::string& name) {
        AwaitStatus(name, "an open handle", [](const Emulator::DeviceStatus& status) { return status.openHandles > 0; });
    }
    template <typename Condition>
    void AwaitStatus(const std::string& name, const char* what, Condition holds) {
        const ULONGLONG deadline = GetTickCount64() + kPatience;
        while (!holds(Boxes.Status(name))) {
            if (GetTickCount64() > deadline) {
                ADD_FAILURE() << name << " never had " << what;
                return;
            }
            Sleep(20);
        }
    }

    Emulator Boxes{"monitor" + std::to_string(GetCurrentProcessId())};
};

TEST_F(MonitorWithBox, BoxPluggedBeforeStartIsClaimedAndPassesCallsAndDialsOn) {
    Ok("plug box1");
    ASSERT_NO_FATAL_FAILURE(StartMonitor());
    // The first scan may have announced the box before this side listened: the slot keeps it.
    const ULONGLONG deadline = GetTickCount64() + kPatience;
    while (Peer->Read() != kPresent && GetTickCount64() < deadline) Sleep(20);
    ASSERT_EQ(Peer->Read(), kPresent);

    AwaitReading("box1");
    Ok("ring box1 13800138000");
    EXPECT_TRUE(Hears("\x01" "13800138000"));

    Peer->Send("\x05" "0123");
    EXPECT_TRUE(Hears("\x04" "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！"));
    EXPECT_THAT(Ok("log box1"), HasSubstr("ATD0123"));
}

TEST_F(MonitorWithBox, OnlyTheHeldBoxComingAndGoingReachesTheCrm) {
    ASSERT_NO_FATAL_FAILURE(StartMonitor());
    EXPECT_EQ(Peer->Request("\x03", kPatience), kAbsent);

    Ok("plug box1");
    EXPECT_EQ(NextRecord(), kPresent);
    Ok("plug box2");  // stays free, unannounced
    AwaitSeen("box2");
    Ok("unplug box1");
    EXPECT_EQ(NextRecord(), kPresent) << "the free box takes the gone one's place";
    AwaitReading("box2");
    Ok("ring box2 555");
    EXPECT_EQ(NextRecord(), "\x01" "555");
    Ok("unplug box2");
    EXPECT_EQ(NextRecord(), kAbsent);

    Ok("plug box3");
    EXPECT_EQ(NextRecord(), kPresent);
    ASSERT_TRUE(CloseMonitor());
    EXPECT_EQ(Program->ExitCode(), 0u);
    EXPECT_EQ(NextRecord(), kAbsent);
    EXPECT_THAT(Ok("status box3"), HasSubstr("open-handles 0")) << "the box was let go at exit";
}

}  // namespace
