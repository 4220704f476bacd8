// The main window's creation and close, and the text of the standard error box.
#include <gtest/gtest.h>

#include <memory>

#include "app/Monitor.h"
#include "doubles/CaseName.h"
#include "doubles/Doubles.h"
#include "doubles/MonitorFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A monitor as the program starts it, with the mailbox it makes kept in sight.
class StartClose : public ::testing::Test {
protected:
    // View and Errors are declared before Monitor because it is built from them. The lambda uses
    // members declared after Monitor, so it must not run until construction is over; it runs
    // within Start, which is why a test can still set RefuseOpen first.
    StartClose()
        : Monitor(View, Errors, [this](std::uint32_t size) {
              Sizes.push_back(size);
              auto mailbox = std::make_unique<TMemoryMailbox>(size);
              mailbox->RefuseOpen = RefuseOpen;
              // The raw pointer is taken before ownership leaves with the return, so it is good
              // only while the receiver keeps the mailbox.
              Mailbox = mailbox.get();
              return mailbox;
          }) {}

    TRecordingView View;
    TTableErrors Errors;
    TMonitor Monitor;
    TMemoryMailbox* Mailbox = nullptr;
    std::vector<std::uint32_t> Sizes;
    bool RefuseOpen = false;
};

TEST_F(StartClose, CreateOpensTheCrmMailboxAndWritesNothing) {
    Monitor.Start();

    ASSERT_NE(Mailbox, nullptr);
    EXPECT_EQ(Sizes, std::vector<std::uint32_t>{1024});
    EXPECT_EQ(Mailbox->MapName, "OlmekCRMCall_halvori");
    EXPECT_TRUE(Mailbox->Opened);
    EXPECT_TRUE(Mailbox->Written.empty());
    EXPECT_EQ(View.DialTestStates, std::vector<bool>{false});
    EXPECT_EQ(View.TrayCalls, std::vector<std::string>{"add"});  // the no-box picture and the title
    EXPECT_TRUE(Monitor.OutsideLineNumber().empty());
    EXPECT_FALSE(Monitor.BoxPresent());

    // The CRM's state query is answered from now on.
    Mailbox->WriteFromCrm("\x03");
    // With no box present, the answer is the same three bytes that Close writes.
    EXPECT_EQ(Mailbox->Record(), (Bytes{2, 0x30, 0}));
}

TEST_F(StartClose, MailboxThatCannotOpenEndsCreateAndStaysForLaterWrites) {
    RefuseOpen = true;
    EXPECT_THROW(Monitor.Start(), Exception);
    // The icon is added before the open fails, and the exception does not take it back.
    EXPECT_EQ(View.TrayCalls, std::vector<std::string>{"add"});
    // The mailbox outlives the failed Start, so Close still has somewhere to put its record.
    ASSERT_NE(Mailbox, nullptr);
    Monitor.Close();
    EXPECT_EQ(Mailbox->Record(), (Bytes{2, 0x30, 0}));
}

TEST_F(MonitorFixture, CloseTellsTheCrmNoBoxWhateverTheState) {
    BoxSays("ATHOK");
    Monitor.Close();
    EXPECT_EQ(Mailbox.Record(), (Bytes{2, 0x30, 0}));
    EXPECT_EQ(View.TrayCalls, std::vector<std::string>{"remove"});
    EXPECT_FALSE(Box.IsOpen()) << "the box is still held";

    // Messages still queued behind the close change nothing: the last record stays.
    const std::size_t written = Mailbox.Written.size();
    const std::uint8_t data[8] = {'\r'};
    Monitor.BoxReport(kTextReportId, data, sizeof data);
    Monitor.BoxReadError(31);
    Monitor.BoxGone(false);
    // Before the close this query gets a record in reply; now it must add none.
    Mailbox.WriteFromCrm("\x03");
    Monitor.OnHangUpTimer();
    EXPECT_EQ(Mailbox.Written.size(), written);
    EXPECT_TRUE(Sent().empty());
}

struct FullStopCase {
    const char* Name;
    std::string Message;
    std::string Shown;
    friend void PrintTo(const FullStopCase& row, std::ostream* os) { *os << row.Name; }
};

class ErrorBox : public ::testing::TestWithParam<FullStopCase> {};

// The last character decides: '!' (0x21) and '-' (0x2D) sort before '.' (0x2E) and stay bare,
// while '/' (0x2F) gets a stop, so "a/" becomes "a/.". The full-width exclamation mark sorts far
// above '.', so it gets one too, unlike the ASCII mark. Empty text has no last character and stays
// empty.
TEST_P(ErrorBox, AppendsFullStopAfterCharactersThatSortAfterIt) {
    EXPECT_EQ(ErrorBoxText(GetParam().Message), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBox,
    ::testing::Values(FullStopCase{"Letter", "Access denied", "Access denied."},
                      FullStopCase{"FullStop", "Done.", "Done."},
                      FullStopCase{"Exclamation", "创建文件映射对象失败!", "创建文件映射对象失败!"},
                      FullStopCase{"Hyphen", "a-", "a-"}, FullStopCase{"Slash", "a/", "a/."},
                      FullStopCase{"Chinese", "注册消息失败", "注册消息失败."},
                      FullStopCase{"FullWidthExclamation", "写字符串失败，字符串太大！", "写字符串失败，字符串太大！."},
                      FullStopCase{"Empty", "", ""}),
    CaseName{});

}  // namespace
