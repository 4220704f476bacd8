// The dialling sequence: dial steps, their confirmations and the automatic hang-up.
#include <gtest/gtest.h>

#include "doubles/CaseName.h"
#include "doubles/MonitorFixture.h"
#include "doubles/StatusTexts.h"

namespace {

// Plays scripted events against the monitor and a fake box, then compares the commands sent, the
// messages shown, the pending operation and the timer. A number is split at its commas: each part
// goes out as one ATD command, and the next part waits for the box's ATDOK. The last ATDOK reports
// success and starts the hang-up timer, whose tick sends ATH; ATHOK ends the sequence. A request
// made while a command is pending is refused as busy, not queued. Two tests at the end drive the
// same fixture by hand.
constexpr const char* kNotConnected = "READ ERROR: The device is not connected (48F)";

// One event of a dialling scenario: "dial:TEXT", "box:LINE", "timer" (a tick of the hang-up
// timer, whether it runs or not), "replug" (the box is pulled and put back before any scan
// sees it go: the read waiting on it fails, and the reader opens the box anew) or "nobox"
// (the box is pulled out for good).
struct Scenario {
    const char* Name;
    friend void PrintTo(const Scenario& row, std::ostream* os) { *os << row.Name; }
    std::vector<std::string> Events;
    std::string Sent;                   // every command character the box received
    std::vector<std::string> Messages;  // info texts, in order
    // What still waits for the box's answer after the last event; opNone when the sequence has
    // ended, whether well or badly.
    TPendingOp Pending;
    bool TimerRunning;
};

// Takes WithParamInterface and not TestWithParam, because MonitorFixture already brings the
// ::testing::Test base and a second one would make the class ambiguous.
class Dialling : public MonitorFixture, public ::testing::WithParamInterface<Scenario> {
protected:
    // The offsets 5 and 4 are the lengths of "dial:" and "box:". FAIL leaves only this method, so
    // the scenario's remaining events still run after an unknown one.
    void Run(const std::string& event) {
        if (event.starts_with("dial:")) Monitor.Dial(event.substr(5), TDialOrigin::Menu);
        else if (event.starts_with("box:")) BoxSays(event.substr(4));
        else if (event == "timer") Monitor.OnHangUpTimer();
        else if (event == "replug") Replug();
        else if (event == "nobox") UnplugBox();
        else FAIL() << "unknown event " << event;
    }
    void Replug() { Box.Replug(); }
};

TEST_P(Dialling, FollowsTheSequence) {
    const Scenario& s = GetParam();
    for (const std::string& event : s.Events) Run(event);
    EXPECT_EQ(Taken(), s.Sent);
    EXPECT_EQ(InfoTexts(), s.Messages);
    EXPECT_EQ(Monitor.PendingOperation(), s.Pending);
    // Counting both ways catches more than a flag would: a second start while the timer runs gives
    // 2, and a stop without a start gives -1.
    EXPECT_EQ(View.TimerStarts - View.TimerStops, s.TimerRunning ? 1 : 0);
}

// The text is checked for control bytes as a whole before the first part goes out, so "0,12\t3"
// sends nothing. An empty part is found only when its turn comes: "0," sends ATD0 and ends as
// invalid after the ATDOK, with no timer. A replug while a command is pending lets the next dial
// through; a replug before the command does not, and the second dial is busy. When a tick comes
// while dial 2 is pending, ATH is the last command and the late ATDOK shows no message.
INSTANTIATE_TEST_SUITE_P(
    Table, Dialling,
    ::testing::Values(
        Scenario{"DirectNumber", {"dial:123"}, "ATD123\r\n", {}, opDial, false},
        Scenario{"DirectNumberConfirmed", {"dial:123", "box:ATDOK"}, "ATD123\r\n", {kDialed}, opNone, true},
        Scenario{"OutsideLineThenNumberThenHangUp",
                 {"dial:0,123", "box:ATDOK", "box:ATDOK", "timer", "box:ATHOK"},
                 "ATD0\r\nATD123\r\nATH\r\n",
                 {kDialed, "挂机成功"},
                 opNone,
                 false},
        Scenario{"OutsideLinePendingIsDialOutside", {"dial:0,123"}, "ATD0\r\n", {}, opDialOutside, false},
        Scenario{"SeveralCommas",
                 {"dial:0,9,123", "box:ATDOK", "box:ATDOK", "box:ATDOK"},
                 "ATD0\r\nATD9\r\nATD123\r\n",
                 {kDialed},
                 opNone,
                 true},
        Scenario{"TrailingCommaEndsInvalidWithoutHangUp",
                 {"dial:0,", "box:ATDOK", "timer"},
                 "ATD0\r\n",
                 {kInvalid},
                 opNone,
                 false},
        Scenario{"TrailingCommaNoTimer", {"dial:0,", "box:ATDOK"}, "ATD0\r\n", {kInvalid}, opNone, false},
        Scenario{"LeadingComma", {"dial:,123"}, "", {kInvalid}, opNone, false},
        Scenario{"EmptyText", {"dial:"}, "", {kInvalid}, opNone, false},
        Scenario{"BusyRefusedAndNotQueued",
                 {"dial:123", "dial:456", "box:ATDOK"},
                 "ATD123\r\n",
                 {kBusy, kDialed},
                 opNone,
                 true},
        Scenario{"BusyDuringHangUp",
                 {"dial:1", "box:ATDOK", "timer", "dial:2"},
                 "ATD1\r\nATH\r\n",
                 {kDialed, kBusy},
                 opHangUp,
                 false},
        // A command that a re-plugged box never answers ends when the next dial comes.
        Scenario{"HangUpLostToAReplugEndsWithTheNextDial",
                 {"dial:1", "box:ATDOK", "timer", "replug", "dial:2"},
                 "ATD1\r\nATH\r\nATD2\r\n",
                 {kDialed, kNotConnected},
                 opDial,
                 false},
        Scenario{"OutsideLineLostToAReplugEndsWithTheNextDial",
                 {"dial:0,1", "replug", "dial:2", "box:ATDOK"},
                 "ATD0\r\nATD2\r\n",
                 {kNotConnected, kDialed},
                 opNone,
                 true},
        Scenario{"ReplugBeforeTheCommandKeepsItPending",
                 {"replug", "dial:1", "dial:2"},
                 "ATD1\r\n",
                 {kNotConnected, kBusy},
                 opDial,
                 false},
        Scenario{"BlanksAndLettersSentUnchanged", {"dial: 12 ab"}, "ATD 12 ab\r\n", {}, opDial, false},
        Scenario{"FullWidthCommaIsNoSeparator", {"dial:0，1"}, "ATD0，1\r\n", {}, opDial, false},
        Scenario{"ControlBytesRefused", {"dial:123\r\nATH"}, "", {kInvalid}, opNone, false},
        Scenario{"ControlByteAfterCommaRefusedBeforeAnythingIsSent", {"dial:0,12\t3"}, "", {kInvalid}, opNone, false},
        Scenario{
            "WrongCommandEndsWithoutHangUp", {"dial:0,1", "box:ATWRON"}, "ATD0\r\n", {"错误的命令"}, opNone, false},
        Scenario{"ConfirmationWithNothingPending", {"box:ATDOK"}, "", {}, opNone, false},
        Scenario{"NoBoxSendsNothingSaysNothing", {"nobox", "dial:123"}, "", {}, opNone, false},
        Scenario{"HangUpWithNoBoxSendsNothing",
                 {"dial:1", "box:ATDOK", "nobox", "timer"},
                 "ATD1\r\n",
                 {kDialed},
                 opNone,
                 false},
        Scenario{"TimerNotRestartedByLaterConfirmation",
                 {"dial:1", "box:ATDOK", "dial:2", "box:ATDOK"},
                 "ATD1\r\nATD2\r\n",
                 {kDialed, kDialed},
                 opNone,
                 true},
        Scenario{"TimerFiringFirstTakesOverLaterRequest",
                 {"dial:1", "box:ATDOK", "dial:2", "timer", "box:ATDOK", "box:ATHOK"},
                 "ATD1\r\nATD2\r\nATH\r\n",
                 {kDialed, "挂机成功"},
                 opNone,
                 false}),
    CaseName());

// A command goes to the box one character per report. With reports 1 and 2 of "ATD12\r\n" refused,
// the others are still sent, which leaves "A12\r\n" and one message for each refusal. Pending must
// be cleared, or the next dial would be turned away as busy.
TEST_F(MonitorFixture, DialWithRefusedReportClearsPendingAndReportsEachCharacter) {
    Box.Refused = {1, 2};  // "T" and "D", neither tried again
    Monitor.Dial("12", TDialOrigin::Menu);
    EXPECT_EQ(Monitor.PendingOperation(), opNone);
    EXPECT_EQ(Taken(), "A12\r\n");
    EXPECT_EQ(InfoTexts().size(), 2u);
    EXPECT_EQ(InfoTexts()[0], "WRITE ERROR: A device attached to the system is not functioning (1F)");
}

// The first tick stops the timer and sends ATH. Neither the second tick nor the late ATDOK may add
// a command.
TEST_F(MonitorFixture, TimerFiresOnceAndIsSwitchedOff) {
    Monitor.Dial("1", TDialOrigin::Menu);
    BoxSays("ATDOK");
    ASSERT_EQ(View.TimerStarts, 1);
    Monitor.OnHangUpTimer();
    EXPECT_EQ(View.TimerStops, 1);
    Monitor.OnHangUpTimer();  // a tick queued before the timer stopped
    BoxSays("ATHOK");
    BoxSays("ATDOK");  // a stray confirmation dials nothing left over
    EXPECT_EQ(Taken(), "ATD1\r\nATH\r\n");
    // Still 1: an ATDOK that belongs to no pending dial must not start the timer, or a hang-up
    // would follow that nobody dialled for.
    EXPECT_EQ(View.TimerStarts, 1);
}

}  // namespace
