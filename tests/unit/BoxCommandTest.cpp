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

// The box refuses some of the feature reports the monitor tries; a refused report is tried
// once more through a handle opened anew, so a refusal takes two tries.
struct RefusalCase {
    const char* Name;
    friend void PrintTo(const RefusalCase& row, std::ostream* os) { *os << row.Name; }
    std::set<std::size_t> Refused;  // tries, counted from 0, retries included
    bool All;
    std::string Taken;
    std::size_t Messages;
};

class RefusedReport : public MonitorFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedReport, EachRefusedCharacterIsReportedAndTheRestStillSent) {
    Os->RefusedFeatures = GetParam().Refused;
    Os->FeatureRefused = GetParam().All;
    Monitor.Dial("1");
    EXPECT_EQ(Taken(), GetParam().Taken);
    EXPECT_EQ(Monitor.PendingOperation(), opNone);
    const std::string message = "WRITE ERROR: A device attached to the system is not functioning (1F)";
    EXPECT_EQ(InfoTexts(), std::vector<std::string>(GetParam().Messages, message));
    EXPECT_EQ(View.Log, std::vector<std::string>(GetParam().Messages, message));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedReport,
                         ::testing::Values(RefusalCase{"Third", {2, 3}, false, "AT1\r\n", 1},
                                           RefusalCase{"All", {}, true, "", 6},
                                           RefusalCase{"FirstThenSuccessDoesNotRestorePending", {0, 1}, false,
                                                       "TD1\r\n", 1}),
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
