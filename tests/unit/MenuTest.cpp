// The tray menu's commands: the incoming-call test, the dial test, show, help and exit.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "doubles/CaseName.h"
#include "doubles/MonitorFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// With the window hidden and an outside-line number that the dial test leaves out.
class Menu : public MonitorFixture {
protected:
    // The 9 makes a wrongly added outside line visible: the box would then receive ATD9 first,
    // where the dial test below expects ATD0.
    Menu() {
        SetOutsideLine("9");
        View.Visible = false;
    }
};

struct CallTestCase {
    const char* Name;
    friend void PrintTo(const CallTestCase& row, std::ostream* os) { *os << row.Name; }
    std::string Typed;
};

class IncomingCallTest : public Menu, public ::testing::WithParamInterface<CallTestCase> {};

// Whatever is typed reaches the CRM unchanged as a caller-number record.
TEST_P(IncomingCallTest, OkSendsTheTypedTextAsCallerNumber) {
    // The answer must be in place before the call, because the query is answered inside it.
    View.InputAnswers = {GetParam().Typed};
    Monitor.TestIncomingCall();

    ASSERT_EQ(View.Queries.size(), 1u);
    EXPECT_EQ(View.Queries[0].Caption, "ZarvelCRM来电功能测试");
    EXPECT_EQ(View.Queries[0].Prompt, "输入电话号码：（模拟有电话打进，ZarvelCRM来电功能是否正常）");
    EXPECT_EQ(View.Queries[0].Start, "");
    // The expected record is the byte 1, the typed bytes and a closing 0: 13 bytes for
    // "13800138000", just {1, 0} for the empty text.
    Bytes record{1};
    record.insert(record.end(), GetParam().Typed.begin(), GetParam().Typed.end());
    record.push_back(0);
    EXPECT_EQ(Mailbox.Record(), record);
    EXPECT_EQ(Mailbox.Written.size(), 1u);
    EXPECT_TRUE(View.Log.empty());
    EXPECT_EQ(View.Showings, 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, IncomingCallTest,
                         ::testing::Values(CallTestCase{"Number", "13800138000"}, CallTestCase{"Empty", ""},
                                           CallTestCase{"BlanksAndLetters", " 12 ab 3"},
                                           CallTestCase{"Chinese", "张三"}),
                         CaseName{});

// With no answer queued, each query counts as cancelled. That differs from an OK with empty text,
// which the incoming-call test sends and the dial test refuses.
TEST_F(Menu, CancelledTestsSendAndDialNothing) {
    Monitor.TestIncomingCall();
    Monitor.TestDial();
    EXPECT_EQ(View.Queries.size(), 2u);
    EXPECT_TRUE(Mailbox.Written.empty());
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(View.Showings, 0);
    EXPECT_EQ(Monitor.PendingOperation(), opNone);
}

// The window is shown before dialling, so the dial's own messages reach the log.
TEST_F(Menu, DialTestShowsTheWindowAndDialsExactlyTheText) {
    View.InputAnswers = {std::string("0,123")};
    Monitor.TestDial();

    ASSERT_EQ(View.Queries.size(), 1u);
    EXPECT_EQ(View.Queries[0].Caption, "ZarvelCRM拨号功能测试");
    EXPECT_EQ(
        View.Queries[0].Prompt,
        "输入电话号码(拨号仅在II、III型来电盒中支持)：（如果不是直拨电话，请在外线号码和要拨电话号码之间以小写逗号,"
        "分割，如：0,02864208800）");
    EXPECT_EQ(View.Queries[0].Start, "");
    EXPECT_EQ(View.Showings, 1);
    // Only the part before the comma goes out at first. 123 is held back until the box confirms
    // the 0 with ATDOK, so the pending operation here is opDialOutside.
    EXPECT_EQ(Taken(), "ATD0\r\n");
    EXPECT_EQ(Monitor.PendingOperation(), opDialOutside);
    BoxSays("ATDOK");
    EXPECT_EQ(Taken(), "ATD0\r\nATD123\r\n");
}

TEST_F(Menu, DialTestOfNothingIsRefusedInTheShownLog) {
    // One queued answer that is empty: OK pressed with nothing typed, not a cancel.
    View.InputAnswers = {std::string()};
    Monitor.TestDial();
    EXPECT_EQ(View.Showings, 1);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(View.Log, std::vector<std::string>{"电话号码无效，无法完成拨号请求！"});
}

TEST_F(Menu, HelpShowsTheTenLinesJoinedByCrLf) {
    Monitor.ShowHelp();
    ASSERT_EQ(View.Informations.size(), 1u);
    const std::string& help = View.Informations[0];
    // size() counts bytes, not characters, so any edit to the help text that changes its byte
    // length must change this number too.
    EXPECT_EQ(help.size(), 856u);
    // rfind with position 0 can match only at the very start, so this checks the prefix.
    EXPECT_EQ(help.rfind("1、来电显示需要硬件支持", 0), 0u);
    EXPECT_TRUE(help.ends_with("进行来电信号强弱设置"));  // no line break after the last line
    std::size_t breaks = 0;
    // The search resumes two bytes on, past the break just found; ten joined lines give nine
    // breaks.
    for (std::size_t at = help.find("\r\n"); at != std::string::npos; at = help.find("\r\n", at + 2)) ++breaks;
    EXPECT_EQ(breaks, 9u);
    EXPECT_NE(help.find("\r\n10、由于"), std::string::npos);
}

TEST_F(Menu, ExitClosesTheWindowOnlyWhenConfirmed) {
    Monitor.AskToExit();
    EXPECT_EQ(View.Warnings, std::vector<std::string>{"如果退出程序，ZarvelCRM来电显示将无法使用，是否退出？"});
    EXPECT_EQ(View.Closes, 0);
    EXPECT_TRUE(Mailbox.Written.empty());
    EXPECT_TRUE(Box.IsOpen()) << "nothing was closed";

    View.ConfirmAnswer = true;
    Monitor.AskToExit();
    EXPECT_EQ(View.Closes, 1);
}

// A test answered after the window has begun to close leaves the no-box record last.
TEST_F(Menu, TestsAnsweredAfterCloseSendNothing) {
    Monitor.Close();
    // Counted after the close, since closing itself leaves a record.
    const std::size_t written = Mailbox.Written.size();
    // Both queries have an answer ready, so the unchanged count cannot come from a cancelled
    // query.
    View.InputAnswers = {std::string("1"), std::string("2")};
    Monitor.TestIncomingCall();
    Monitor.TestDial();
    EXPECT_EQ(Mailbox.Written.size(), written);
    // 0x30 is the character '0', between the leading 2 and the closing 0.
    EXPECT_EQ(Mailbox.Record(), (Bytes{2, 0x30, 0}));
}

}  // namespace
