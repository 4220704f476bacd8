// How commands reach the box.
#include <gtest/gtest.h>

#include "doubles/CaseName.h"
#include "doubles/MonitorFixture.h"

namespace {

using Reports = std::vector<std::vector<std::uint8_t>>;

TEST_F(MonitorFixture, CommandGoesOutOneFeatureReportPerCharacter) {
    Monitor.Dial("12");
    EXPECT_EQ(Sent(), (Reports{{6, 'A'}, {6, 'T'}, {6, 'D'}, {6, '1'}, {6, '2'}, {6, 13}, {6, 10}}));
    EXPECT_EQ(Monitor.PendingOperation(), opDial);
    EXPECT_TRUE(Mailbox.Written.empty());
}

// The box refuses some of the feature reports the monitor tries. A refused report is not
// tried again, so that no character goes out twice; only a report whose handle turned out
// dead is tried once more through a handle opened anew.
struct RefusalCase {
    const char* Name;
    friend void PrintTo(const RefusalCase& row, std::ostream* os) { *os << row.Name; }
    std::set<std::size_t> Refused;  // tries, counted from 0
    bool All;
    std::uint32_t Code;
    std::string Taken;
    std::size_t Tries;
    std::vector<std::string> Messages;
    TPendingOp Pending;
};

const std::string kRefused = "WRITE ERROR: A device attached to the system is not functioning (1F)";

class RefusedReport : public MonitorFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedReport, EachRefusedCharacterIsReportedAndTheRestStillSent) {
    Os->RefusedFeatures = GetParam().Refused;
    Os->FeatureRefused = GetParam().All;
    Os->RefusalCode = GetParam().Code;
    const std::size_t triedBefore = Os->FeatureAttempts().size();
    Monitor.Dial("1");
    EXPECT_EQ(Taken(), GetParam().Taken);
    EXPECT_EQ(Os->FeatureAttempts().size() - triedBefore, GetParam().Tries);
    EXPECT_EQ(Monitor.PendingOperation(), GetParam().Pending);
    EXPECT_EQ(InfoTexts(), GetParam().Messages);
    EXPECT_EQ(View.Log, GetParam().Messages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedReport,
    ::testing::Values(RefusalCase{"Third", {2}, false, kErrorGenFailure, "AT1\r\n", 6, {kRefused}, opNone},
                      RefusalCase{"All", {}, true, kErrorGenFailure, "", 6, std::vector<std::string>(6, kRefused), opNone},
                      RefusalCase{"FirstThenSuccessDoesNotRestorePending", {0}, false, kErrorGenFailure, "TD1\r\n", 6,
                                  {kRefused}, opNone},
                      RefusalCase{"TimedOut", {3}, false, 121, "ATD\r\n", 6,
                                  {"WRITE ERROR: The semaphore timeout period has expired (79)"}, opNone},
                      RefusalCase{"DeadHandleIsTriedOnceMore", {2}, false, kErrorDeviceNotConnected, "ATD1\r\n", 7, {},
                                  opDial}),
    CaseName());

TEST_F(MonitorFixture, WriteErrorCodeIsUpperCaseHexWithoutLeadingZeros) {
    Os->RefusedFeatures = {0, 1};
    Os->RefusalCode = 0x48F;
    Errors.Texts[0x48F] = "Gone...\t \r\n";
    Monitor.Dial("1");
    EXPECT_EQ(InfoTexts(), std::vector<std::string>{"WRITE ERROR: Gone (48F)"});
}

TEST_F(MonitorFixture, SignalLevelReplacesPendingDialAndOnlyItsReplyClears) {
    AwaitAnswerTo(opDial);
    View.SignalChoice = 0;
    Monitor.EditSignalLevel();
    EXPECT_EQ(Taken(), "ATE\r\n");
    EXPECT_EQ(Monitor.PendingOperation(), opSignalLevel);
    BoxSays("ATDOK");
    EXPECT_EQ(Monitor.PendingOperation(), opSignalLevel);
    EXPECT_TRUE(InfoTexts().empty());
    BoxSays("ATEOK");
    EXPECT_EQ(Monitor.PendingOperation(), opNone);
}

}  // namespace
