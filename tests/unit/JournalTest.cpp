// What the monitor keeps: a journal line for every caller number and for the end of every
// dial request, and a log line for everything the log window would show.
#include <gtest/gtest.h>

#include "doubles/CaseName.h"
#include "doubles/MonitorFixture.h"
#include "doubles/StatusTexts.h"

namespace {

// Events: "menu:TEXT" (the dial test), "crm:TEXT" (the CRM's dial request), "box:LINE",
// "reply-timer", "hang-up-timer", "nobox" (the box is pulled out), "refuse" (the box refuses every report),
// "held" (another program holds the box), "outside:NUMBER", "close".
struct JournalCase {
    const char* Name;
    friend void PrintTo(const JournalCase& row, std::ostream* os) { *os << row.Name; }
    std::vector<std::string> Events;
    std::vector<std::string> Entries;
};

class Journalling : public MonitorFixture, public ::testing::WithParamInterface<JournalCase> {
protected:
    void Run(const std::string& event) {
        if (event.starts_with("menu:")) Monitor.Dial(event.substr(5), TDialOrigin::Menu);
        else if (event.starts_with("crm:")) Mailbox.WriteFromCrm("\x05" + event.substr(4));
        else if (event.starts_with("box:")) BoxSays(event.substr(4));
        else if (event.starts_with("outside:")) SetOutsideLine(event.substr(8));
        else if (event == "reply-timer") Monitor.OnReplyTimer();
        else if (event == "hang-up-timer") Monitor.OnHangUpTimer();
        else if (event == "nobox") UnplugBox();
        else if (event == "refuse") Box.RefuseAll = true;
        else if (event == "held") Box.IsReadable = false;
        else if (event == "close") Monitor.Close();
        else FAIL() << "unknown event " << event;
    }
};

TEST_P(Journalling, KeepsOneLinePerCallAndDialRequest) {
    for (const std::string& event : GetParam().Events) Run(event);
    EXPECT_EQ(Journal.Entries, GetParam().Entries);
}

const std::string kWriteError = "WRITE ERROR: A device attached to the system is not functioning (1F)";

INSTANTIATE_TEST_SUITE_P(
    Table, Journalling,
    ::testing::Values(
        JournalCase{"CallerNumber", {"box:ATCID013800138000", "box:ATN0288"}, {"call 013800138000", "call 0288"}},
        JournalCase{"OtherLinesAreNoCalls", {"box:ATRING", "box:ATHOK", "box:XY"}, {}},
        JournalCase{
            "ConfirmedFromTheMenu", {"menu:123", "box:ATDOK"}, {std::string("dial 菜单 123 已拨通 ") + kDialed}},
        JournalCase{"NothingUntilTheEnd", {"menu:123"}, {}},
        JournalCase{"CrmRequestWithOutsideLine",
                    {"outside:0", "crm:028123", "box:ATDOK", "box:ATDOK"},
                    {std::string("dial CRM 0,028123 已拨通 ") + kDialed}},
        JournalCase{"HangUpIsNoSecondLine",
                    {"menu:1", "box:ATDOK", "box:ATHOK"},
                    {std::string("dial 菜单 1 已拨通 ") + kDialed}},
        JournalCase{"BusyRefusalEndsAtOnceTheFirstGoesOn",
                    {"menu:123", "crm:456", "box:ATDOK"},
                    {std::string("dial CRM 456 已拒绝 ") + kBusy, std::string("dial 菜单 123 已拨通 ") + kDialed}},
        JournalCase{"InvalidNumber", {"menu:,1"}, {std::string("dial 菜单 ,1 已拒绝 ") + kInvalid}},
        JournalCase{
            "InvalidAfterTheOutsideLine", {"menu:0,", "box:ATDOK"}, {std::string("dial 菜单 0, 已拒绝 ") + kInvalid}},
        JournalCase{"WrongCommand", {"menu:1", "box:ATWRON"}, {"dial 菜单 1 已拒绝 错误的命令"}},
        JournalCase{"WriteError", {"refuse", "menu:1"}, {"dial 菜单 1 已拒绝 " + kWriteError}},
        JournalCase{"NoBox", {"nobox", "menu:1"}, {"dial 菜单 1 已拒绝 没有来电盒"}},
        JournalCase{"HeldByAnotherProgram", {"held", "menu:1"}, {std::string("dial 菜单 1 已拒绝 ") + kBusy}},
        JournalCase{
            "NoAnswer", {"menu:0,1", "reply-timer"}, {std::string("dial 菜单 0,1 来电盒没有应答 ") + kNoAnswer}},
        JournalCase{"NoAnswerAfterTheOutsideLine",
                    {"menu:0,1", "box:ATDOK", "reply-timer"},
                    {std::string("dial 菜单 0,1 来电盒没有应答 ") + kNoAnswer}},
        JournalCase{"BoxPulledOut", {"menu:1", "nobox"}, {"dial 菜单 1 来电盒没有应答 来电盒已拔出"}},
        JournalCase{"ProgramEnds", {"menu:1", "close"}, {"dial 菜单 1 来电盒没有应答 程序退出"}},
        JournalCase{"HangUpOfTheDialBeforeTakesTheWait",
                    {"menu:1", "box:ATDOK", "menu:2", "hang-up-timer", "box:ATHOK", "menu:3"},
                    {std::string("dial 菜单 1 已拨通 ") + kDialed,
                     "dial 菜单 2 来电盒没有应答 拨号未完成时来电盒收到了其他命令"}}),
    CaseName{});

// A caller line that the CRM's slot cannot take is dropped for the CRM; the journal has it.
TEST_F(MonitorFixture, CallTooBigForTheCrmIsInTheJournal) {
    const std::string number(kCrmMailboxSize, '1');
    BoxSays("ATCID" + number);
    EXPECT_EQ(Journal.Entries, std::vector<std::string>{"call " + number});
}

// The log window's lines, the CRM's records and requests and the box's reports reach the log,
// whether or not the window is shown.
TEST_F(MonitorFixture, LogKeepsWhatTheHiddenWindowWouldShow) {
    View.Visible = false;
    BoxSays("ATCID0288");
    Mailbox.WriteFromCrm("\x03");
    Mailbox.WriteFromCrm("\x05"
                         "12");
    BoxSays("ATDOK");
    EXPECT_TRUE(View.Log.empty());
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"发给CRM：来电号码 0288", "0288", "CRM请求：查询来电盒状态",
                                                   "发给CRM：来电盒状态 1", "CRM请求：拨号 12", kDialed}));
    EXPECT_FALSE(Log.Reports.empty());
}

TEST_F(MonitorFixture, CallJournalMenuEntryShowsTheJournalOrWhyNot) {
    Monitor.ShowCallJournal();
    EXPECT_EQ(Journal.Showings, 1);
    EXPECT_TRUE(View.Errors.empty());
    Journal.ShowFailure = "无法打开通话记录";
    Monitor.ShowCallJournal();
    EXPECT_EQ(View.Errors, std::vector<std::string>{"无法打开通话记录"});
}

// The settings read at start, and from which file.
TEST(MonitorStart, LogsTheSettingsAndTheirFiles) {
    TRecordingView view;
    TTableErrors errors;
    TMemorySettings store;
    store.Directories.insert(store.UserData + "\\CallMonitor");
    store.Files[store.UserData + "\\CallMonitor\\config.ini"]["TelConfig"]["OutlineNumber"] = "9";
    TRecordingLog log;
    TMonitor monitor(view, errors, {}, nullptr, &store, SteadyNow, {nullptr, &log});
    monitor.Start();
    EXPECT_EQ(log.Lines,
              (std::vector<std::string>{"设置文件config.ini：C:\\Users\\li\\AppData\\Roaming\\CallMonitor\\config.ini",
                                        "设置文件Telconfig.ini：没有，用默认值", "外线号码：9；来电信号强弱：1"}));
}

}  // namespace
