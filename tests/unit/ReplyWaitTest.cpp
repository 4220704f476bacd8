// A box that does not answer: each command's wait for the answer ends after a time that fits
// it, the CRM hears so once, and the next request is served. A box whose answers cannot be
// read gets no command at all.
#include <gtest/gtest.h>

#include "box/BoxProtocol.h"
#include "doubles/CaseName.h"
#include "doubles/MonitorFixture.h"
#include "doubles/StatusTexts.h"

namespace {

struct LostAnswer {
    const char* Name;
    friend void PrintTo(const LostAnswer& row, std::ostream* os) { *os << row.Name; }
    TPendingOp Op;
};

class ReplyWait : public MonitorFixture, public ::testing::WithParamInterface<LostAnswer> {};

TEST_P(ReplyWait, EndsTheOperationOnceAndServesTheNextDial) {
    AwaitAnswerTo(GetParam().Op);
    // Forget cleared the view: the wait of the command sent last is the one that runs.
    Monitor.Dial("9", TDialOrigin::Menu);
    ASSERT_EQ(InfoTexts(), std::vector<std::string>{"系统处于其他操作中，无法完成拨号请求！"});
    Forget();

    Monitor.OnReplyTimer();
    EXPECT_EQ(Monitor.PendingOperation(), opNone);
    EXPECT_EQ(InfoTexts(), std::vector<std::string>{kNoAnswer});
    EXPECT_EQ(View.ReplyTimerStops, 1);
    Monitor.OnReplyTimer();  // a tick queued before the timer stopped
    EXPECT_EQ(InfoTexts().size(), 1u);

    Monitor.Dial("2", TDialOrigin::Menu);
    EXPECT_EQ(Taken(), "ATD2\r\n");
    BoxSays("ATDOK");
    EXPECT_EQ(InfoTexts(), (std::vector<std::string>{kNoAnswer, kDialed}));
    EXPECT_EQ(View.ReplyWaits, std::vector<std::uint32_t>{kDialReplyWaitMs});
}

INSTANTIATE_TEST_SUITE_P(Commands, ReplyWait,
                         ::testing::Values(LostAnswer{"Dial", opDial}, LostAnswer{"OutsideLine", opDialOutside},
                                           LostAnswer{"HangUp", opHangUp}, LostAnswer{"SignalLevel", opSignalLevel}),
                         CaseName());

// Each command's wait starts when it is sent, and fits it.
TEST_F(MonitorFixture, EachCommandWaitsForItsAnswerATimeThatFitsIt) {
    Monitor.Dial("0,1", TDialOrigin::Menu);
    BoxSays("ATDOK");
    BoxSays("ATDOK");
    Monitor.OnHangUpTimer();
    View.SignalChoice = TTelSettings(Store).ReadSignalLevel() == 1 ? 0 : 1;
    BoxSays("ATHOK");
    Monitor.EditSignalLevel();
    EXPECT_EQ(View.ReplyWaits,
              (std::vector<std::uint32_t>{kDialReplyWaitMs, kDialReplyWaitMs, kQuickReplyWaitMs, kQuickReplyWaitMs}));
}

// An answer in time stops the wait: its tick, already queued, ends nothing.
TEST_F(MonitorFixture, AnAnswerInTimeStopsTheWait) {
    Monitor.Dial("1", TDialOrigin::Menu);
    BoxSays("ATDOK");
    EXPECT_EQ(View.ReplyTimerStops, 1);
    Monitor.OnReplyTimer();
    EXPECT_EQ(InfoTexts(), std::vector<std::string>{kDialed});
    EXPECT_EQ(View.TimerStarts - View.TimerStops, 1) << "the hang-up still follows";
}

// A lost answer to the outside line drops the number that was to follow it.
TEST_F(MonitorFixture, ALostOutsideLineAnswerDropsTheNumberAfterIt) {
    Monitor.Dial("0,123", TDialOrigin::Menu);
    Monitor.OnReplyTimer();
    BoxSays("ATDOK");  // late: it belongs to nothing now
    EXPECT_EQ(Taken(), "ATD0\r\n");
    EXPECT_EQ(InfoTexts(), std::vector<std::string>{kNoAnswer});
}

// While another program holds the box its answers cannot be read: the hang-up and the signal
// level are not sent (and the level is not kept, so that file and box agree), and nothing
// waits.
TEST_F(MonitorFixture, ABoxWhoseAnswersCannotBeReadGetsNoCommand) {
    Monitor.Dial("1", TDialOrigin::Menu);
    BoxSays("ATDOK");
    Box.IsReadable = false;
    Forget();
    Monitor.OnHangUpTimer();
    const std::int32_t level = TTelSettings(Store).ReadSignalLevel();
    View.SignalChoice = level == 1 ? 0 : 1;
    Monitor.EditSignalLevel();
    EXPECT_EQ(Taken(), "");
    EXPECT_EQ(TTelSettings(Store).ReadSignalLevel(), level);
    EXPECT_EQ(Monitor.PendingOperation(), opNone);
    EXPECT_TRUE(View.ReplyWaits.empty());
    EXPECT_EQ(InfoTexts(), (std::vector<std::string>{kNoAnswer, kNoAnswer}));
}

}  // namespace
