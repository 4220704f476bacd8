// How commands reach the box.
#include <gtest/gtest.h>

#include "doubles/CaseName.h"
#include "doubles/MonitorFixture.h"

namespace {

using Reports = std::vector<std::vector<std::uint8_t>>;

// Dialling "12" becomes "ATD12" plus CR and LF, sent as seven reports that each hold the id 6 and
// one character. The operation stays pending and the mailbox stays empty, since the box has not
// answered yet.
TEST_F(MonitorFixture, CommandGoesOutOneFeatureReportPerCharacter) {
    Monitor.Dial("12", TDialOrigin::Menu);
    EXPECT_EQ(Sent(), (Reports{{6, 'A'}, {6, 'T'}, {6, 'D'}, {6, '1'}, {6, '2'}, {6, 13}, {6, 10}}));
    EXPECT_EQ(Monitor.PendingOperation(), opDial);
    EXPECT_TRUE(Mailbox.Written.empty());
}

// The box refuses some of the feature reports the monitor tries: each refused character is
// reported, none is tried again, and the rest of the command still goes out.
struct RefusalCase {
    const char* Name;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure
    // instead of its raw bytes.
    friend void PrintTo(const RefusalCase& row, std::ostream* os) { *os << row.Name; }
    std::set<std::size_t> Refused;  // tries, counted from 0
    bool All;
    // System error number of the refusal; the message shows it in hex, so 31 reads 1F and 121
    // reads 79.
    std::uint32_t Code;
    // Characters the box accepted, in order: refusing try 2 of "ATD1\r\n" loses the D and leaves
    // "AT1\r\n".
    std::string Taken;
    std::vector<std::string> Messages;
    // Is opNone in every row: one refused character is enough to drop the pending dial, and later
    // characters that go through do not bring it back.
    TPendingOp Pending;
};

const std::string kRefused = "WRITE ERROR: A device attached to the system is not functioning (1F)";

class RefusedReport : public MonitorFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedReport, EachRefusedCharacterIsReportedAndTheRestStillSent) {
    Box.Refused = GetParam().Refused;
    Box.RefuseAll = GetParam().All;
    Box.RefusalCode = GetParam().Code;
    // Taken before the dial so that the difference below counts this command's tries alone: A, T,
    // D, 1, CR and LF make 6.
    const std::size_t triedBefore = Box.Attempts();
    Monitor.Dial("1", TDialOrigin::Menu);
    EXPECT_EQ(Taken(), GetParam().Taken);
    EXPECT_EQ(Box.Attempts() - triedBefore, 6u) << "every character is tried once";
    EXPECT_EQ(Monitor.PendingOperation(), GetParam().Pending);
    EXPECT_EQ(InfoTexts(), GetParam().Messages);
    EXPECT_EQ(View.Log, GetParam().Messages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedReport,
    ::testing::Values(RefusalCase{"Third", {2}, false, 31, "AT1\r\n", {kRefused}, opNone},
                      RefusalCase{"All", {}, true, 31, "", std::vector<std::string>(6, kRefused), opNone},
                      RefusalCase{
                          "FirstThenSuccessDoesNotRestorePending", {0}, false, 31, "TD1\r\n", {kRefused}, opNone},
                      RefusalCase{"TimedOut",
                                  {3},
                                  false,
                                  121,
                                  "ATD\r\n",
                                  {"WRITE ERROR: The semaphore timeout period has expired (79)"},
                                  opNone}),
    CaseName());

TEST_F(MonitorFixture, WriteErrorCodeIsUpperCaseHexWithoutLeadingZeros) {
    Box.Refused = {0};
    Box.RefusalCode = 0x48F;
    // The dots, tab, space and line end after "Gone" must all be trimmed before the code is
    // appended.
    Errors.Texts[0x48F] = "Gone...\t \r\n";
    Monitor.Dial("1", TDialOrigin::Menu);
    EXPECT_EQ(InfoTexts(), std::vector<std::string>{"WRITE ERROR: Gone (48F)"});
}

TEST_F(MonitorFixture, SignalLevelReplacesPendingDialAndOnlyItsReplyClears) {
    AwaitAnswerTo(opDial);
    View.SignalChoice = 0;
    Monitor.EditSignalLevel();
    EXPECT_EQ(Taken(), "ATE\r\n");
    EXPECT_EQ(Monitor.PendingOperation(), opSignalLevel);
    // A late answer to the replaced dial must neither clear the newer operation nor be reported as
    // a dialled call.
    BoxSays("ATDOK");
    EXPECT_EQ(Monitor.PendingOperation(), opSignalLevel);
    EXPECT_TRUE(InfoTexts().empty());
    BoxSays("ATEOK");
    EXPECT_EQ(Monitor.PendingOperation(), opNone);
}

}  // namespace
