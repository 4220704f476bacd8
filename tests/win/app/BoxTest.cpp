// CallMonitor.exe with an emulated box: what the CRM hears when the box comes, rings, dials
// and goes. Nothing here is mocked: the program's own HID code talks to boxsim.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MonitorWithBox.h"

namespace {

using ::testing::HasSubstr;

TEST_F(MonitorWithBox, BoxPluggedBeforeStartIsClaimedAndPassesCallsAndDialsOn) {
    Ok("plug box1");
    ASSERT_NO_FATAL_FAILURE(StartMonitor());
    // The first scan may have announced the box before this side listened: the slot keeps it.
    WaitUntil([this] { return Peer->Read() == kPresent; });
    ASSERT_EQ(Peer->Read(), kPresent);

    AwaitReading("box1");
    Ok("ring box1 13800138000");
    EXPECT_TRUE(Hears("\x01"
                      "13800138000"));

    Peer->Send("\x05"
               "0123");
    EXPECT_TRUE(Hears("\x04"
                      "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！"));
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
    EXPECT_EQ(NextRecordAfterPull(kPresent), "\x01"
                                             "555");
    Ok("unplug box2");
    EXPECT_EQ(NextRecord(), kAbsent);

    Ok("plug box3");
    EXPECT_EQ(NextRecordAfterPull(kAbsent), kPresent);
    ASSERT_TRUE(CloseMonitor());
    EXPECT_EQ(Program->ExitCode(), 0u);
    EXPECT_EQ(NextRecord(), kAbsent);
    // It has ended, so every notice it posted is queued here already.
    EXPECT_FALSE(Peer->WaitForRecord(0).has_value()) << "a record after the no-box record";
    EXPECT_TRUE(WaitUntil([this] { return Boxes.Status("box3").openHandles == 0; })) << "the box was let go at exit";
}

}  // namespace
