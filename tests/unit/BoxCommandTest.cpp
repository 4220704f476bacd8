// How commands reach the box.
#include <gtest/gtest.h>

#include "doubles/CaseName.h"
#include "doubles/MonitorFixture.h"

namespace {

using Reports = std::vector<std::vector<std::uint8_t>>;

TEST_F(MonitorFixture, CommandGoesOutOneFeatureReportPerCharacter) {
    Form.SendBoxCommand("ATH\r\n", opHangUp);
    EXPECT_EQ(Box.Reports, (Reports{{6, 'A'}, {6, 'T'}, {6, 'H'}, {6, 13}, {6, 10}}));
    EXPECT_EQ(Form.FPendingOp, opHangUp);
    EXPECT_TRUE(Mailbox.Written.empty());
}

TEST_F(MonitorFixture, CommandWithoutBoxIsDroppedAndClearsPending) {
    Form.FDevice = nullptr;
    Form.FPendingOp = opDial;
    Form.SendBoxCommand("ATH\r\n", opHangUp);
    EXPECT_TRUE(Box.Reports.empty());
    EXPECT_EQ(Form.FPendingOp, opNone);
    EXPECT_TRUE(Mailbox.Written.empty());
    EXPECT_TRUE(View.Log.empty());
}

struct RefusalCase {
    const char* Name;
    friend void PrintTo(const RefusalCase& row, std::ostream* os) { *os << row.Name; }
    std::set<std::size_t> Refused;
    std::size_t Messages;
};

class RefusedReport : public MonitorFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedReport, EachRefusedCharacterIsReportedAndTheRestStillSent) {
    Box.Refused = GetParam().Refused;
    Form.SendBoxCommand("ATH\r\n", opHangUp);
    EXPECT_EQ(Box.Reports.size(), 5u);
    EXPECT_EQ(Form.FPendingOp, opNone);
    const std::string message = "WRITE ERROR: A device attached to the system is not functioning (1F)";
    EXPECT_EQ(InfoTexts(), std::vector<std::string>(GetParam().Messages, message));
    EXPECT_EQ(View.Log, std::vector<std::string>(GetParam().Messages, message));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedReport,
                         ::testing::Values(RefusalCase{"Third", {2}, 1}, RefusalCase{"All", {0, 1, 2, 3, 4}, 5},
                                           RefusalCase{"FirstThenSuccessDoesNotRestorePending", {0}, 1}),
                         CaseName());

TEST_F(MonitorFixture, WriteErrorCodeIsUpperCaseHexWithoutLeadingZeros) {
    Box.Refused = {0};
    Box.RefusalCode = 0x48F;
    Errors.Texts[0x48F] = "Gone...\t \r\n";
    Form.SendBoxCommand("A", opDial);
    EXPECT_EQ(InfoTexts(), std::vector<std::string>{"WRITE ERROR: Gone (48F)"});
}

TEST_F(MonitorFixture, SignalLevelReplacesPendingDialAndOnlyItsReplyClears) {
    Form.FPendingOp = opDial;
    Form.SendBoxCommand("ATS\r\n", opSignalLevel);
    EXPECT_EQ(Form.FPendingOp, opSignalLevel);
    BoxSays("ATDOK");
    EXPECT_EQ(Form.FPendingOp, opSignalLevel);
    EXPECT_TRUE(InfoTexts().empty());
    BoxSays("ATSOK");
    EXPECT_EQ(Form.FPendingOp, opNone);
}

}  // namespace
