// Numbers from links and the command line, dialled by the monitor as the CRM's requests are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/CaseName.h"
#include "doubles/MonitorFixture.h"
#include "doubles/StatusTexts.h"

namespace {

constexpr const char* kNoBox = "未检测到来电盒，无法完成拨号请求！";

// One event: "link:TEXT" (a number from a link or /dial), "crm:TEXT" (the CRM's dial
// request), "box:LINE", "nobox" (the box is pulled out), "plug" (a box is claimed), "waited"
// (the link's wait for a box ends), "outside:NUMBER" (the outside-line number is set).
struct LinkScenario {
    const char* Name;
    friend void PrintTo(const LinkScenario& row, std::ostream* os) { *os << row.Name; }
    std::vector<std::string> Events;
    std::string Sent;                   // every command character the box received
    std::vector<std::string> Messages;  // info texts to the CRM, in order
    std::vector<TLinkDialResult> Results;
};

class LinkDialling : public MonitorFixture, public ::testing::WithParamInterface<LinkScenario> {
protected:
    void Run(const std::string& event) {
        if (event.starts_with("link:")) Results.push_back(Monitor.DialFromLink(event.substr(5)));
        else if (event.starts_with("crm:")) Mailbox.WriteFromCrm(std::string("\x05").append(event.substr(4)));
        else if (event.starts_with("box:")) BoxSays(event.substr(4));
        else if (event.starts_with("outside:")) SetOutsideLine(event.substr(8));
        else if (event == "nobox") UnplugBox();
        else if (event == "plug") Box.Arrive();
        else if (event == "waited") Monitor.OnLinkBoxWaitTimer();
        else FAIL() << "unknown event " << event;
    }
    std::vector<TLinkDialResult> Results;
};

TEST_P(LinkDialling, DialsAsTheCrmsRequests) {
    const LinkScenario& s = GetParam();
    for (const std::string& event : s.Events) Run(event);
    EXPECT_EQ(Taken(), s.Sent);
    EXPECT_EQ(InfoTexts(), s.Messages);
    EXPECT_EQ(Results, s.Results);
}

constexpr TLinkDialResult kTaken = TLinkDialResult::Taken;
constexpr TLinkDialResult kRefused = TLinkDialResult::Refused;

INSTANTIATE_TEST_SUITE_P(
    Table, LinkDialling,
    ::testing::Values(
        LinkScenario{
            "CleanedAndDialled", {"link:+86 138-0013-8000", "box:ATDOK"}, "ATD13800138000\r\n", {kDialed}, {kTaken}},
        LinkScenario{"OutsideLineFirst",
                     {"outside:0", "link:8877-6655", "box:ATDOK", "box:ATDOK"},
                     "ATD0\r\nATD88776655\r\n",
                     {kDialed},
                     {kTaken}},
        LinkScenario{"CrmRequestStaysAsWritten", {"crm:8877-6655"}, "ATD8877-6655\r\n", {}, {}},
        LinkScenario{"InvalidRefusedBeforeTheOutsideLine", {"outside:0", "link:8877-WXYZ"}, "", {kInvalid}, {kRefused}},
        LinkScenario{"EmptyRefused", {"link:"}, "", {kInvalid}, {kRefused}},
        LinkScenario{"BusyWhileTheCrmsDialIsPending",
                     {"crm:123", "link:456", "box:ATDOK"},
                     "ATD123\r\n",
                     {kBusy, kDialed},
                     {kTaken}},
        LinkScenario{"CrmBusyWhileTheLinksDialIsPending", {"link:456", "crm:123"}, "ATD456\r\n", {kBusy}, {kTaken}},
        LinkScenario{"WaitsForABox", {"nobox", "link:123", "plug", "box:ATDOK"}, "ATD123\r\n", {kDialed}, {kTaken}},
        LinkScenario{"WaitsForABoxWithTheOutsideLineSetMeanwhile",
                     {"nobox", "link:123", "outside:9", "plug"},
                     "ATD9\r\n",
                     {},
                     {kTaken}},
        LinkScenario{"NoBoxComesSaysWhy", {"nobox", "link:123", "waited", "plug"}, "", {kNoBox}, {kTaken}},
        LinkScenario{"SecondNumberWhileOneWaitsIsBusy",
                     {"nobox", "link:123", "link:456", "plug"},
                     "ATD123\r\n",
                     {kBusy},
                     {kTaken, kTaken}},
        LinkScenario{"WaitEndingAfterTheBoxCameSaysNothing",
                     {"nobox", "link:123", "plug", "waited"},
                     "ATD123\r\n",
                     {},
                     {kTaken}}),
    CaseName());

// The person who clicked sees how the dial goes: the log window comes up, as for the dial test.
TEST_F(MonitorFixture, LinkShowsTheLogWindowWithTheDialsTexts) {
    View.Visible = false;
    Monitor.DialFromLink("tel-number-with-letters");
    EXPECT_EQ(View.Showings, 1);
    EXPECT_EQ(View.Log, std::vector<std::string>{kInvalid});
}

TEST_F(MonitorFixture, LinkWaitsForABoxAFewSecondsAndNoLonger) {
    UnplugBox();
    Forget();
    Monitor.DialFromLink("123");
    EXPECT_EQ(View.LinkBoxWaits, std::vector<std::uint32_t>{TMonitor::kLinkBoxWaitMs});
    Box.Arrive();
    EXPECT_EQ(View.LinkBoxWaitStops, 1) << "the wait goes on after the box came";
}

TEST_F(MonitorFixture, NumberWaitingForABoxIsNotDialledAfterTheClose) {
    UnplugBox();
    Monitor.DialFromLink("123");
    Monitor.Close();
    Box.Arrive();
    Monitor.OnLinkBoxWaitTimer();
    EXPECT_EQ(Taken(), "");
    EXPECT_TRUE(InfoTexts().empty());
}

}  // namespace
