// The main window's creation and close, and the text of the standard error box.
#include <gtest/gtest.h>

#include <memory>

#include "app/Monitor.h"
#include "doubles/CaseName.h"
#include "doubles/Doubles.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A monitor as the program starts it, with the mailbox it makes kept in sight.
class StartClose : public ::testing::Test {
protected:
    StartClose()
        : Form(View, Errors, [this](std::uint32_t size) {
              Sizes.push_back(size);
              auto mailbox = std::make_unique<TMemoryMailbox>(size);
              mailbox->RefuseOpen = RefuseOpen;
              Mailbox = mailbox.get();
              return mailbox;
          }) {}

    TRecordingView View;
    TTableErrors Errors;
    TMonitor Form;
    TMemoryMailbox* Mailbox = nullptr;
    std::vector<std::uint32_t> Sizes;
    bool RefuseOpen = false;
};

TEST_F(StartClose, CreateOpensTheCrmMailboxAndWritesNothing) {
    Form.FOutlineNumber = "9";
    Form.FBoxPresent = true;
    Form.Start(nullptr);

    ASSERT_NE(Mailbox, nullptr);
    EXPECT_EQ(Form.FMailbox, Mailbox);
    EXPECT_EQ(Sizes, std::vector<std::uint32_t>{1024});
    EXPECT_EQ(Mailbox->MapName, "OlmekCRMCall_halvori");
    EXPECT_TRUE(Mailbox->Opened);
    EXPECT_TRUE(Mailbox->Written.empty());
    EXPECT_EQ(View.DialTestStates, std::vector<bool>{false});
    EXPECT_EQ(View.TrayCalls, std::vector<std::string>{"add"});  // the no-box picture and the title
    EXPECT_TRUE(Form.FOutlineNumber.empty());
    EXPECT_FALSE(Form.FBoxPresent);
    EXPECT_EQ(Form.FDevice, nullptr);
    ASSERT_TRUE(Form.FChunks.has_value());
    EXPECT_EQ(Form.FChunks->Count(), 0u);

    // The CRM's state query is answered from now on.
    Mailbox->WriteFromCrm("\x03");
    EXPECT_EQ(Mailbox->Record(), (Bytes{2, 0x30, 0}));
}

TEST_F(StartClose, MailboxThatCannotOpenEndsCreateAndStaysForLaterWrites) {
    RefuseOpen = true;
    EXPECT_THROW(Form.Start(nullptr), Exception);
    EXPECT_EQ(View.TrayCalls, std::vector<std::string>{"add"});
    ASSERT_NE(Mailbox, nullptr);
    EXPECT_EQ(Form.FMailbox, Mailbox);
    EXPECT_TRUE(Form.FChunks.has_value());
    Form.Close(nullptr);
    EXPECT_EQ(Mailbox->Record(), (Bytes{2, 0x30, 0}));
}

TEST_F(StartClose, CloseTellsTheCrmNoBoxWhateverTheState) {
    TRecordingBox box(Errors);
    Form.Start(nullptr);
    Form.FDevice = &box;
    Form.FBoxPresent = true;
    Form.SetBoxState(true);
    Form.ReportText("挂机成功", false);

    Form.Close(nullptr);
    EXPECT_EQ(Mailbox->Record(), (Bytes{2, 0x30, 0}));
    EXPECT_EQ(View.TrayCalls, (std::vector<std::string>{"add", "present", "remove"}));
    EXPECT_EQ(Form.FDevice, nullptr);
    EXPECT_FALSE(Form.FChunks.has_value());
    EXPECT_TRUE(box.Reports.empty());

    // Messages still queued behind the close change nothing: the last record stays.
    const std::size_t written = Mailbox->Written.size();
    const std::uint8_t data[8] = {'\r'};
    Form.DeviceData(nullptr, 4, data, sizeof data);
    Form.DeviceReadError(nullptr, 31);
    Mailbox->WriteFromCrm("\x03");
    Form.OnHangUpTimer();
    EXPECT_EQ(Mailbox->Written.size(), written);
    EXPECT_TRUE(box.Reports.empty());
}

struct FullStopCase {
    const char* Name;
    std::string Message;
    std::string Shown;
    friend void PrintTo(const FullStopCase& row, std::ostream* os) { *os << row.Name; }
};

class ErrorBox : public ::testing::TestWithParam<FullStopCase> {};

TEST_P(ErrorBox, AppendsFullStopAfterCharactersThatSortAfterIt) {
    EXPECT_EQ(ErrorBoxText(GetParam().Message), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBox,
    ::testing::Values(FullStopCase{"Letter", "Access denied", "Access denied."},
                      FullStopCase{"FullStop", "Done.", "Done."},
                      FullStopCase{"Exclamation", "创建文件映射对象失败!", "创建文件映射对象失败!"},
                      FullStopCase{"Hyphen", "a-", "a-"},
                      FullStopCase{"Slash", "a/", "a/."},
                      FullStopCase{"Chinese", "注册消息失败", "注册消息失败."},
                      FullStopCase{"FullWidthExclamation", "写字符串失败，字符串太大！", "写字符串失败，字符串太大！."},
                      FullStopCase{"Empty", "", ""}),
    CaseName{});

}  // namespace
