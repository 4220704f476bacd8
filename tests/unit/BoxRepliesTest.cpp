// What the monitor does with each line the box reports.
#include <gtest/gtest.h>

#include "doubles/CaseName.h"
#include "doubles/MonitorFixture.h"

namespace {

struct ReplyCase {
    const char* Name;
    // GoogleTest finds this through argument-dependent lookup and prints the row's name in a
    // failure instead of the struct's raw bytes. Being a function, it takes no place in the brace
    // initialisation, so the fields are still filled in declaration order.
    friend void PrintTo(const ReplyCase& row, std::ostream* os) { *os << row.Name; }
    const char* Line;
    TPendingOp Before;
    TPendingOp After;
    const char* Message;  // logged and forwarded; nullptr: no message at all
};

class BoxReplies : public MonitorFixture, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(BoxReplies, ClearPendingAndReport) {
    const ReplyCase& c = GetParam();
    AwaitAnswerTo(c.Before);
    BoxSays(c.Line);
    EXPECT_EQ(Monitor.PendingOperation(), c.After);
    // A null Message becomes an empty list, so the same two comparisons also prove silence:
    // nothing logged and nothing forwarded.
    std::vector<std::string> expected = c.Message ? std::vector<std::string>{c.Message} : std::vector<std::string>{};
    EXPECT_EQ(View.Log, expected);
    EXPECT_EQ(InfoTexts(), expected);

    BoxSays("ATRING");  // the line was taken whole: the next one stands on its own
    // Added for silent rows too, so an unmatched line must leave the monitor able to read the next
    // one. The RingLeavesPending row ends with the ring text twice.
    expected.push_back("有电话呼入...");
    EXPECT_EQ(InfoTexts(), expected);
}

// The rows fix three matching rules. A code matches as a prefix, so "ATHOK123" counts as "ATHOK",
// but a shortened "ATHO" or a lower-case "athok" does not. A recognised reply clears whatever
// operation is pending, even an unrelated one, as "ATOOK" does to opHangUp, while "ATRING" leaves
// it alone. "ATDOK" has no effect here because neither of its rows has a dial pending.
INSTANTIATE_TEST_SUITE_P(
    Table, BoxReplies,
    ::testing::Values(ReplyCase{"OffHook", "ATZOK", opDial, opNone, "摘机成功"},
                      ReplyCase{"HangUp", "ATHOK", opHangUp, opNone, "挂机成功"},
                      ReplyCase{"HangUpWhenNothingPending", "ATHOK", opNone, opNone, "挂机成功"},
                      ReplyCase{"BuzzerOff", "ATCOK", opDialOutside, opNone, "关闭蜂鸣成功"},
                      ReplyCase{"BuzzerOn", "ATOOK", opHangUp, opNone, "打开蜂鸣成功"},
                      ReplyCase{"SignalWeak", "ATEOK", opSignalLevel, opNone, "来电显示信号较弱设置成功"},
                      ReplyCase{"SignalStrong", "ATSOK", opSignalLevel, opNone, "来电显示信号较强设置成功"},
                      ReplyCase{"RingLeavesPending", "ATRING", opDial, opDial, "有电话呼入..."},
                      ReplyCase{"WrongCommand", "ATWRON", opDialOutside, opNone, "错误的命令"},
                      ReplyCase{"ExtraBytesAfterCode", "ATHOK123", opHangUp, opNone, "挂机成功"},
                      ReplyCase{"DialDoneUnderOtherCode", "ATDOK", opHangUp, opHangUp, nullptr},
                      ReplyCase{"DialDoneWhenNothingPending", "ATDOK", opNone, opNone, nullptr},
                      ReplyCase{"LowerCase", "athok", opHangUp, opHangUp, nullptr},
                      ReplyCase{"TwoBytes", "AT", opHangUp, opHangUp, nullptr},
                      ReplyCase{"FirstFourBytesOfCode", "ATHO", opHangUp, opHangUp, nullptr},
                      ReplyCase{"FiveBytesOfSixByteCode", "ATRIN", opDial, opDial, nullptr},
                      ReplyCase{"Unknown", "ATXYZ", opDial, opDial, nullptr},
                      ReplyCase{"Empty", "", opDial, opDial, nullptr}),
    CaseName());

struct CallerCase {
    const char* Name;
    const char* Line;
    const char* Number;
    // Prints the box's line rather than the row's name, because the line is what shows a parsing
    // failure here.
    friend void PrintTo(const CallerCase& row, std::ostream* os) { *os << row.Line; }
};

class CallerNumber : public MonitorFixture, public ::testing::WithParamInterface<CallerCase> {};

// Comparing whole lists, not just the last entry, is what proves "once": a second record, or a
// status text sent along with the number, would fail the test. The pending dial must survive,
// since a call may come in while an answer is still awaited.
TEST_P(CallerNumber, GoesToCrmOnceAndToLogUnforwarded) {
    AwaitAnswerTo(opDial);
    BoxSays(GetParam().Line);
    EXPECT_EQ(Mailbox.Written, std::vector<std::string>{MakeRecord(mkCallerNumber, GetParam().Number)});
    EXPECT_EQ(View.Log, std::vector<std::string>{GetParam().Number});
    EXPECT_EQ(Monitor.PendingOperation(), opDial);
}

// Everything behind "ATCID" or "ATN" is the number, taken as it stands: blanks stay, and an empty
// number is still recorded and logged. "ATNOK" looks like a reply of the "ATHOK" form but must be
// read as the number "OK".
INSTANTIATE_TEST_SUITE_P(Lines, CallerNumber,
                         ::testing::Values(CallerCase{"CidNumber", "ATCID0123", "0123"},
                                           CallerCase{"NNumber", "ATN0123", "0123"},
                                           CallerCase{"CidEmpty", "ATCID", ""}, CallerCase{"NEmpty", "ATN", ""},
                                           CallerCase{"NBlanksKept", "ATN 12 34 ", " 12 34 "},
                                           CallerCase{"NOkIsTheNumber", "ATNOK", "OK"}),
                         CaseName());

// Hiding the window silences the log only. The CRM still gets the full record: kind byte 1, the
// digits as characters, then a closing NUL.
TEST_F(MonitorFixture, CallerNumberWhileWindowHiddenReachesCrmButNotLog) {
    View.Visible = false;
    BoxSays("ATCID13800138000");
    EXPECT_EQ(Mailbox.Record(),
              (std::vector<std::uint8_t>{1, '1', '3', '8', '0', '0', '1', '3', '8', '0', '0', '0', 0}));
    EXPECT_TRUE(View.Log.empty());
}

// A line whose end was lost (its CR and LF in one report, bytes after its end in the same
// report, a glitch) gives nothing of its own to the next line: that one is read from its "AT".
struct LostEndCase {
    const char* Name;
    friend void PrintTo(const LostEndCase& row, std::ostream* os) { *os << row.Name; }
    std::vector<std::string> Reports;  // the reports' data bytes before the next proper line
    const char* Line;                  // that line, a character a report
    std::vector<std::string> Written;  // what the CRM then hears
    std::vector<std::string> Log;      // and what the log shows
    // Starting from opHangUp, a reply such as "ATHOK" must bring this to opNone, while a caller
    // number must leave it at opHangUp.
    TPendingOp After;
};

class LineBehindALostLineEnd : public MonitorFixture, public ::testing::WithParamInterface<LostEndCase> {};

TEST_P(LineBehindALostLineEnd, IsReadFromItsAt) {
    const LostEndCase& c = GetParam();
    AwaitAnswerTo(opHangUp);
    // These go to the port as raw reports, so one report can carry several characters or a whole
    // line end, unlike the line sent after them. Expecting just the last line's record below also
    // proves that the broken reports wrote nothing themselves.
    for (const std::string& report : c.Reports)
        Box.Report(kTextReportId, std::vector<std::uint8_t>(report.begin(), report.end()));
    BoxSays(c.Line);
    EXPECT_EQ(Mailbox.Written, c.Written);
    EXPECT_EQ(View.Log, c.Log);
    EXPECT_EQ(Monitor.PendingOperation(), c.After);
}

// Builds the reports of calls whose CR and LF arrive together. Each call takes 17 reports, 16 for
// the characters of "ATCID13800138000" and one for the line end, so 60 calls make 1020 reports.
// That shows whether unfinished text piles up and spoils a later line.
std::vector<std::string> CallsEndedInOneReport(int count) {
    std::vector<std::string> reports;
    for (int call = 0; call < count; ++call) {
        // One character and seven zero bytes make an eight-byte report. The explicit count is
        // needed because the padding consists of NULs.
        for (const char c : std::string("ATCID13800138000"))
            reports.push_back(std::string(1, c) + std::string(7, '\0'));
        reports.push_back(std::string("\r\n") + std::string(6, '\0'));
    }
    return reports;
}

using namespace std::string_literals;

// The s suffix keeps the NUL at the end of the 16-byte report, which a plain literal would lose
// when turned into a string. "\x01" stands apart from the digits because a hex escape would
// otherwise swallow them.
INSTANTIATE_TEST_SUITE_P(
    Table, LineBehindALostLineEnd,
    ::testing::Values(
        LostEndCase{"ReplyAfterCrLfInOneReport", {"AB", "\r\n"}, "ATHOK", {"\x04挂机成功"}, {"挂机成功"}, opNone},
        LostEndCase{"CallAfterAReportWithBytesBehindItsLineEnd",
                    {"ATCID123\r\nXYZ!~\0"s},
                    "ATCID13512345678",
                    {"\x01"
                     "13512345678"},
                    {"13512345678"},
                    opHangUp},
        LostEndCase{"CallAfterSixtyLinesEndedInOneReport",
                    CallsEndedInOneReport(60),
                    "ATCID13512345678",
                    {"\x01"
                     "13512345678"},
                    {"13512345678"},
                    opHangUp},
        LostEndCase{"ReplyAfterAGlitch", {"\x7f\x01~"}, "ATHOK", {"\x04挂机成功"}, {"挂机成功"}, opNone}),
    CaseName());

struct ReadErrorCase {
    const char* Name;
    std::uint32_t Code;
    const char* Text;
    friend void PrintTo(const ReadErrorCase& row, std::ostream* os) { *os << row.Name; }
};

class ReadError : public MonitorFixture, public ::testing::WithParamInterface<ReadErrorCase> {};

TEST_P(ReadError, IsReportedWithTrimmedSystemTextAndHexCode) {
    // A dial is left pending so that the last check can show that a read error reports itself
    // without ending the operation.
    AwaitAnswerTo(opDial);
    Box.ReadError(GetParam().Code);
    EXPECT_EQ(InfoTexts(), std::vector<std::string>{GetParam().Text});
    EXPECT_EQ(View.Log, std::vector<std::string>{GetParam().Text});
    EXPECT_EQ(Monitor.PendingOperation(), opDial);
}

// The code is shown in upper-case hex without leading zeros: 1167 is 4*256 + 8*16 + 15, hence 48F.
// With no system text the blanks on both sides of it remain, which gives two spaces before the
// bracket.
INSTANTIATE_TEST_SUITE_P(Codes, ReadError,
                         ::testing::Values(ReadErrorCase{"AccessDenied", 5, "READ ERROR: Access denied (5)"},
                                           ReadErrorCase{"NotConnected", 1167,
                                                         "READ ERROR: The device is not connected (48F)"},
                                           ReadErrorCase{"WithoutSystemText", 0xABCDEF01, "READ ERROR:  (ABCDEF01)"}),
                         CaseName());

}  // namespace
