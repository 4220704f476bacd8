// What the monitor writes into the CRM mailbox, and how it answers the CRM's requests.
#include <gtest/gtest.h>

#include <functional>

#include "doubles/CaseName.h"
#include "doubles/MonitorFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the raw bytes instead of using MakeRecord, so a change to the layout or the text encoding
// shows up here. A record is a kind byte, the text and a NUL: kind 4 for status text, 1 for a
// caller number, 2 for the box's state.
TEST_F(MonitorFixture, RecordsHaveTheirExactBytes) {
    BoxSays("ATHOK");
    // The four characters take eight bytes, two each, so the text must reach the CRM in a
    // double-byte encoding and not in UTF-8.
    EXPECT_EQ(Mailbox.Record(), (Bytes{4, 0xB9, 0xD2, 0xBB, 0xFA, 0xB3, 0xC9, 0xB9, 0xA6, 0}));
    BoxSays("ATCID0123");
    EXPECT_EQ(Mailbox.Record(), (Bytes{1, '0', '1', '2', '3', 0}));
    Mailbox.WriteFromCrm("\x03");
    EXPECT_EQ(Mailbox.Record(), (Bytes{2, 0x31, 0}));
    // Unplugging writes a state record unasked; the one before it was the answer to a query.
    UnplugBox();
    EXPECT_EQ(Mailbox.Record(), (Bytes{2, 0x30, 0}));
}

// The incoming-call test passes on whatever is typed, however long.
TEST_F(MonitorFixture, TooBigTextRaisesAndLeavesSlotAsItWas) {
    // The query's answer leaves a known record in the slot, and it is the single entry that
    // Written may hold after the failed write.
    Mailbox.WriteFromCrm("\x03");
    const Bytes before = Mailbox.Slot;
    // 1 kind byte + 1022 characters + 1 NUL = 1024, exactly the slot's size. One character more
    // has to be refused.
    const std::string biggest(1022, 'x');  // with its kind byte and NUL: 1024 bytes
    const std::string tooBig(1023, 'x');
    // The answers are used in order: the first test call gets the text that is too big, the second
    // the largest one that fits.
    View.InputAnswers = {tooBig, biggest};
    try {
        Monitor.TestIncomingCall();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "写字符串失败，字符串太大！");
    }
    // The slot was cleared before the write, as the program always does; the too-big
    // write itself copied nothing.
    EXPECT_EQ(Mailbox.Slot[0], 0);
    // Starts at byte 1 because byte 0 was just zeroed. Any difference further on would mean that
    // part of the refused text had been copied.
    EXPECT_TRUE(std::equal(before.begin() + 1, before.end(), Mailbox.Slot.begin() + 1));
    EXPECT_EQ(Mailbox.Written.size(), 1u);

    // The refusal must not block the mailbox: the next record, which fills the slot to its last
    // byte, still goes through.
    Monitor.TestIncomingCall();
    EXPECT_EQ(Mailbox.ReadText(), MakeRecord(mkCallerNumber, biggest));
}

TEST_F(MonitorFixture, StatusWhileHiddenIsForwardedButNeverLogged) {
    // The window is shown again before the check, so the test also proves that the text was not
    // held back and logged on becoming visible.
    View.Visible = false;
    BoxSays("ATRING");
    View.Visible = true;
    EXPECT_TRUE(View.Log.empty());
    EXPECT_EQ(InfoTexts(), std::vector<std::string>{"有电话呼入..."});
}

// Answer is the character '0' or '1' (0x30 or 0x31), not the number, because the state travels as
// text.
struct StateQueryCase {
    const char* Name;
    friend void PrintTo(const StateQueryCase& row, std::ostream* os) { *os << row.Name; }
    bool Present;
    std::uint8_t Answer;
};

class StateQuery : public MonitorFixture, public ::testing::WithParamInterface<StateQueryCase> {};

TEST_P(StateQuery, IsAnsweredWithCurrentStateUnchanged) {
    // The fixture starts with the box present, so just the absent case needs preparing. Forget
    // drops what unplugging itself recorded, which would otherwise add entries to the lists
    // compared below.
    if (!GetParam().Present) {
        UnplugBox();
        Forget();
    }
    Mailbox.WriteFromCrm("\x03");
    EXPECT_EQ(Mailbox.Record(), (Bytes{2, GetParam().Answer, 0}));
    // A query also passes the state on to the view, once for the box and once for the dial test,
    // even though nothing has changed.
    EXPECT_EQ(View.BoxStates, std::vector<bool>{GetParam().Present});
    EXPECT_EQ(View.DialTestStates, std::vector<bool>{GetParam().Present});
    EXPECT_EQ(Monitor.BoxPresent(), GetParam().Present);
}

INSTANTIATE_TEST_SUITE_P(States, StateQuery,
                         ::testing::Values(StateQueryCase{"BoxAbsent", false, 0x30},
                                           StateQueryCase{"BoxPresent", true, 0x31}),
                         CaseName());

// The kind byte alone decides that this is a state query. The escape ends at 'g', which is no hex
// digit, so the record does start with byte 3.
TEST_F(MonitorFixture, StateQueryIgnoresWhatFollowsTheKind) {
    Mailbox.WriteFromCrm("\x03garbage");
    EXPECT_EQ(Mailbox.Record(), (Bytes{2, 0x31, 0}));
}

// Describes a dial in up to two steps. With an outside line its digits go out first, and the
// number follows when the box answers "ATDOK"; without one the number goes out at once.
struct DialRequestCase {
    const char* Name;
    friend void PrintTo(const DialRequestCase& row, std::ostream* os) { *os << row.Name; }
    const char* OutsideLine;
    std::string Request;  // the record's text after the kind byte
    std::string Sent;
    std::vector<std::string> Messages;
    std::string AfterConfirmation;  // what goes out once the box confirms the first step
};

class DialRequest : public MonitorFixture, public ::testing::WithParamInterface<DialRequestCase> {};

TEST_P(DialRequest, DialsWithOutsideLinePrefix) {
    const DialRequestCase& c = GetParam();
    SetOutsideLine(c.OutsideLine);
    Mailbox.WriteFromCrm("\x05" + c.Request);
    // Taken gives all that the box has received so far, which is why the later check compares
    // against Sent and AfterConfirmation joined together.
    EXPECT_EQ(Taken(), c.Sent);
    // Checked before the box answers, so these are just the messages caused by the request itself.
    EXPECT_EQ(InfoTexts(), c.Messages);
    BoxSays("ATDOK");
    EXPECT_EQ(Taken(), c.Sent + c.AfterConfirmation);
}

// A comma splits a number into steps in the same way: "1,2" without an outside line sends ATD1,
// then ATD2 after the confirmation. With outside line "0" the steps begin with ATD0, then ATD1. An
// empty number is refused at once without an outside line, but with one the first step still goes
// out.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialRequest,
    ::testing::Values(DialRequestCase{"WithOutsideLine", "0", "02864208800", "ATD0\r\n", {}, "ATD02864208800\r\n"},
                      DialRequestCase{"WithoutOutsideLine", "", "02864208800", "ATD02864208800\r\n", {}, ""},
                      DialRequestCase{"EmptyWithoutOutsideLine", "", "", "", {"电话号码无效，无法完成拨号请求！"}, ""},
                      DialRequestCase{"EmptyWithOutsideLine", "0", "", "ATD0\r\n", {}, ""},
                      DialRequestCase{"CommaInNumberWithOutsideLine", "0", "1,2", "ATD0\r\n", {}, "ATD1\r\n"},
                      DialRequestCase{"CommaInNumberWithoutOutsideLine", "", "1,2", "ATD1\r\n", {}, "ATD2\r\n"}),
    CaseName());

// With an outside line the empty number is noticed when its turn comes, after the first "ATDOK".
// The pending operation must then be cleared, or later requests would be refused as busy.
TEST_F(MonitorFixture, EmptyDialRequestWithOutsideLineFailsAfterConfirmation) {
    SetOutsideLine("0");
    Mailbox.WriteFromCrm("\x05");
    BoxSays("ATDOK");
    EXPECT_EQ(InfoTexts(), std::vector<std::string>{"电话号码无效，无法完成拨号请求！"});
    EXPECT_EQ(Monitor.PendingOperation(), opNone);
}

// A refusal must touch nothing of the dial under way: its pending state stays, the second number
// never reaches the box, and the CRM is told why.
TEST_F(MonitorFixture, DialRequestWhileBusyIsRefusedAndPendingDialGoesOn) {
    // The literal is split after the kind byte because a hex escape takes in every hex digit that
    // follows it, here the digits of the number.
    Mailbox.WriteFromCrm("\x05"
                         "123");
    Mailbox.WriteFromCrm("\x05"
                         "456");
    EXPECT_EQ(InfoTexts(), std::vector<std::string>{"系统处于其他操作中，无法完成拨号请求！"});
    EXPECT_EQ(Monitor.PendingOperation(), opDial);
    EXPECT_EQ(Taken(), "ATD123\r\n");
}

// Notices that come late: the CRM wrote its next request over the one it announced before the
// monitor got to the first notice, or one write reached the monitor twice. Each request the
// CRM wrote is acted on once: the dial goes to the box once and the CRM hears only its success.
class LateNotice;

struct LateNoticeCase {
    const char* Name;
    friend void PrintTo(const LateNoticeCase& row, std::ostream* os) { *os << row.Name; }
    const char* OutsideLine;
    // Each case plays its own order of writes, notices and box answers, since that order is what
    // is being tested.
    std::function<void(LateNotice&)> Play;  // the box's answers are said where they fall
    std::string Sent;
};

// The two members are made public here so that the Play functions, which are lambdas outside the
// class, can use them.
class LateNotice : public MonitorFixture, public ::testing::WithParamInterface<LateNoticeCase> {
public:
    using MonitorFixture::BoxSays;
    using MonitorFixture::Mailbox;
};

TEST_P(LateNotice, ActsOnEachRequestOnce) {
    SetOutsideLine(GetParam().OutsideLine);
    GetParam().Play(*this);
    EXPECT_EQ(Taken(), GetParam().Sent);
    // The list must hold exactly one success text. Acting twice on a request would add a busy
    // refusal or a second success.
    EXPECT_EQ(InfoTexts(), std::vector<std::string>{"拨号成功，来电盒将在10秒内自动挂断，请摘电话机！"});
}

INSTANTIATE_TEST_SUITE_P(Cases, LateNotice,
                         ::testing::Values(LateNoticeCase{"QueryNoticedAfterTheDialWasWrittenOverIt", "",
                                                          [](LateNotice& f) {
                                                              // PutFromCrm fills the slot without telling the
                                                              // monitor, while WriteFromCrm also gives the notice.
                                                              // Keeping the two apart is what makes a late notice
                                                              // possible.
                                                              f.Mailbox.PutFromCrm("\x03");
                                                              f.Mailbox.PutFromCrm("\x05"
                                                                                   "123");
                                                              // This is the query's notice, but the slot already
                                                              // holds the dial, so the dial is taken now. The
                                                              // second notice finds no request left.
                                                              f.Mailbox.Notify();
                                                              f.Mailbox.Notify();
                                                              f.BoxSays("ATDOK");
                                                          },
                                                          "ATD123\r\n"},
                                           LateNoticeCase{"LateNoticeWhileTheNumberFollowsTheOutsideLine", "0",
                                                          [](LateNotice& f) {
                                                              f.Mailbox.PutFromCrm("\x03");
                                                              f.Mailbox.PutFromCrm("\x05"
                                                                                   "123");
                                                              f.Mailbox.Notify();
                                                              f.BoxSays(
                                                                  "ATDOK");  // the outside line: the number goes out
                                                              // The dial's own notice arrives while its number is
                                                              // on the way to the box. It must neither start a new
                                                              // dial nor bring a busy refusal.
                                                              f.Mailbox.Notify();
                                                              f.BoxSays("ATDOK");
                                                          },
                                                          "ATD0\r\nATD123\r\n"},
                                           LateNoticeCase{"DialNoticedTwice", "",
                                                          [](LateNotice& f) {
                                                              f.Mailbox.WriteFromCrm("\x05"
                                                                                     "123");
                                                              // WriteFromCrm has already given one notice, and the
                                                              // request was taken out then, so this repeat has
                                                              // nothing to act on.
                                                              f.Mailbox.Notify();
                                                              f.BoxSays("ATDOK");
                                                          },
                                                          "ATD123\r\n"}),
                         CaseName());

// The CRM has written a request whose notice has not come yet when the monitor writes a
// record of its own. A dial request is taken out before the record goes in, and made once its
// notice comes; the record reaches the CRM all the same. A state query is replaced, as the
// caller number matters more and the CRM asks again.
struct WaitingRequestCase {
    const char* Name;
    friend void PrintTo(const WaitingRequestCase& row, std::ostream* os) { *os << row.Name; }
    std::string Request;
    // The event that makes the monitor write a record of its own while the request is still
    // waiting in the slot.
    std::function<void(MonitorFixture&)> Write;
    std::string Record;  // what the CRM hears
    std::string Sent;    // what the box is sent
};

// Box and BoxSays are public in this class, so the table's lambdas cast the fixture down to it.
// The cast is valid because the test passes itself as the argument.
class WaitingRequest : public MonitorFixture, public ::testing::WithParamInterface<WaitingRequestCase> {
public:
    using MonitorFixture::Box;
    using MonitorFixture::BoxSays;
};

TEST_P(WaitingRequest, IsNotLostUnderTheMonitorsRecord) {
    const WaitingRequestCase& c = GetParam();
    Mailbox.PutFromCrm(c.Request);
    c.Write(*this);
    EXPECT_EQ(Mailbox.ReadText(), c.Record) << "the CRM reads the record when the monitor tells it";
    Mailbox.Notify();  // the request's notice, late
    Mailbox.Notify();  // and once more
    // One entry in total: neither late notice may bring an answer to the replaced state query or a
    // second copy of the record.
    EXPECT_EQ(Mailbox.Written, std::vector<std::string>{c.Record});
    EXPECT_EQ(Taken(), c.Sent);
}

// The three dial rows reach the monitor's write by different ways, a call, a status text and a
// read error, and in each the dial must survive. The query row expects nothing for the box and no
// state answer, just the call's record.
INSTANTIATE_TEST_SUITE_P(
    Cases, WaitingRequest,
    ::testing::Values(
        WaitingRequestCase{"DialUnderACall",
                           "\x05"
                           "88776655",
                           [](MonitorFixture& f) { static_cast<WaitingRequest&>(f).BoxSays("ATCID13800138000"); },
                           "\x01"
                           "13800138000",
                           "ATD88776655\r\n"},
        WaitingRequestCase{"DialUnderAStatusText",
                           "\x05"
                           "88776655",
                           [](MonitorFixture& f) { static_cast<WaitingRequest&>(f).BoxSays("ATRING"); },
                           "\x04有电话呼入...", "ATD88776655\r\n"},
        WaitingRequestCase{"DialUnderAReadError",
                           "\x05"
                           "88776655",
                           [](MonitorFixture& f) { static_cast<WaitingRequest&>(f).Box.ReadError(1167); },
                           "\x04READ ERROR: The device is not connected (48F)", "ATD88776655\r\n"},
        WaitingRequestCase{"StateQueryUnderACallIsReplaced", "\x03",
                           [](MonitorFixture& f) { static_cast<WaitingRequest&>(f).BoxSays("ATCID13800138000"); },
                           "\x01"
                           "13800138000",
                           ""}),
    CaseName());

// Kinds 1, 2 and 4 are the ones the monitor writes itself, so acting on them would mean answering
// its own records. Kinds 6 and 0xFF stand for unknown ones, and the empty text for a slot already
// emptied.
TEST_F(MonitorFixture, OtherRecordsAndEmptySlotCauseNothing) {
    for (const std::string record : {"",
                                     "\x01"
                                     "0123",
                                     "\x02"
                                     "1",
                                     "\x04"
                                     "text",
                                     "\x06",
                                     "\xFF"
                                     "x"}) {
        Mailbox.WriteFromCrm(record);
    }
    EXPECT_TRUE(Mailbox.Written.empty());
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(View.BoxStates.empty());
}

TEST_F(MonitorFixture, ASlotWithoutAnEndHoldsNoRequest) {
    // The dial below covers all bytes but this last one, so this byte decides whether the slot has
    // an end. A zero here would close the record and turn it into a valid dial request.
    Mailbox.Slot.back() = 'A';                       // left there by an earlier record
    std::string dial(Mailbox.Slot.size() - 1, '1');  // a dial request whose end is not in the slot
    dial[0] = '\x05';
    Mailbox.WriteBytesFromCrm(dial);
    // The same rule for a state query: byte 0 is the right kind, but with no NUL anywhere in the
    // slot it must get no answer.
    Mailbox.WriteBytesFromCrm(std::string(Mailbox.Slot.size(), '\x03'));
    EXPECT_TRUE(Sent().empty()) << "no dial from bytes the request did not hold";
    EXPECT_TRUE(Mailbox.Written.empty());
}

// A monitor built without a mailbox must still run from start to close. The empty number is logged
// as usual although there is no CRM to tell, and the tray icon is added and removed once each.
TEST(MonitorWithoutMailbox, OperationsSkipTheMissingMailbox) {
    TRecordingView view;
    TTableErrors errors;
    TMonitor monitor(view, errors);
    monitor.Start();
    view.InputAnswers = {std::string("1")};
    monitor.TestIncomingCall();
    monitor.Dial("", TDialOrigin::Menu);
    monitor.HandleMailboxChange();
    monitor.Close();
    EXPECT_EQ(view.Log, std::vector<std::string>{"电话号码无效，无法完成拨号请求！"});
    EXPECT_EQ(view.TrayCalls, (std::vector<std::string>{"add", "remove"}));
}

// ReadSlot and FitsSlot are given both the agreed size and the size really mapped, and the smaller
// one is the limit. In the four-byte record the NUL is at index 2, so a limit of 2 hides it and
// the result is empty. For writing, the NUL counts as well: 1023 characters fit into 1024 bytes,
// 1024 do not.
TEST(MailboxSlot, HoldsARecordOnlyWithItsEndInsideAndNeverTouchesBytesPastIt) {
    const std::uint8_t full[4] = {'a', 'b', 'c', 'd'};
    const std::uint8_t record[4] = {'a', 'b', 0, 'd'};
    EXPECT_EQ(ReadSlot(record, 4, 4), "ab");
    EXPECT_EQ(ReadSlot(record, 2, 4), "") << "the end lies past the agreed size";
    EXPECT_EQ(ReadSlot(record, 1024, 2), "") << "the end lies past a smaller foreign mapping";
    EXPECT_EQ(ReadSlot(full, 4, 4), "") << "no end at all";
    EXPECT_EQ(ReadSlot(nullptr, 0, 0), "");
    EXPECT_TRUE(FitsSlot(std::string(1023, 'x'), 1024, 1024));
    EXPECT_FALSE(FitsSlot(std::string(1024, 'x'), 1024, 1024));
    EXPECT_FALSE(FitsSlot(std::string(100, 'x'), 1024, 64));  // a smaller foreign mapping
}

TEST(MailboxSlot, TakesOutTheCrmsRequestsAndLeavesEveryOtherRecord) {
    const struct {
        // Built with an explicit length, because the closing NUL belongs to the slot's bytes and a
        // plain literal would lose it.
        std::string Bytes;
        bool TakenOut;
    } slots[] = {
        {std::string("\x03\0", 2), true},
        {std::string("\x05"
                     "123\0",
                     5),
         true},
        {std::string("\x01"
                     "555\0",
                     5),
         false},
        {std::string("\x02"
                     "1\0",
                     3),
         false},
        {std::string("\x04"
                     "x\0",
                     3),
         false},
        {std::string("\x07\0", 2), false},
        {std::string("\x05"
                     "1234",
                     5),
         false},  // no end: no record
    };
    for (const auto& slot : slots) {
        std::vector<std::uint8_t> view(slot.Bytes.begin(), slot.Bytes.end());
        const std::string text = TakeRequestFromSlot(view.data(), view.size(), view.size());
        // The text is returned for any complete record, whether it is taken out or not, so a
        // caller cannot tell from it alone that the slot was emptied.
        EXPECT_EQ(text, ReadSlot(reinterpret_cast<const std::uint8_t*>(slot.Bytes.data()), view.size(), view.size()));
        // Taking out means zeroing the kind byte, and that happens for kinds 3 and 5 only. The
        // unfinished dial keeps its kind byte and gives an empty text.
        EXPECT_EQ(view[0] == 0, slot.TakenOut) << "kind " << int(slot.Bytes[0]);
        EXPECT_TRUE(std::equal(view.begin() + 1, view.end(), slot.Bytes.begin() + 1)) << "only byte 0 changes";
    }
}

// The first row traced: the slot holds dial 123, and the new record needs three bytes of five, so
// the dial is handed back in TakenRequest and the record replaces it. In the rows that are too
// big, the text needs 6 + 1 = 7 bytes of six. A waiting dial then stays where it is and is not
// reported as taken, while a state query is wiped.
TEST(MailboxSlot, TheProgramsOwnRecordTakesOutAWaitingDialRequestFirst) {
    const struct {
        std::string Bytes;
        std::string Text;
        bool Written;
        // Filled just for a dial request that was really removed. A replaced state query leaves it
        // empty, so the caller has nothing to carry out later.
        std::string Taken;
        std::string After;  // the slot's text then
    } slots[] = {
        {std::string("\x05"
                     "123\0",
                     5),
         "\x01"
         "9",
         true,
         "\x05"
         "123",
         "\x01"
         "9"},
        {std::string("\x03\0\0\0", 4),
         "\x01"
         "9",
         true, "",
         "\x01"
         "9"},
        {std::string("\x04"
                     "x\0\0",
                     4),
         "\x01"
         "9",
         true, "",
         "\x01"
         "9"},
        {std::string("\x05"
                     "1234",
                     5),
         "\x01"
         "9",
         true, "",
         "\x01"
         "9"},  // no end: no request
        {std::string("\x05"
                     "12\0\0\0",
                     6),
         "\x01"
         "99999",
         false, "",
         "\x05"
         "12"},  // too big: the dial stays
        {std::string("\x03\0\0\0\0\0", 6),
         "\x01"
         "99999",
         false, "", ""},  // too big: the slot is emptied
    };
    for (const auto& slot : slots) {
        std::vector<std::uint8_t> view(slot.Bytes.begin(), slot.Bytes.end());
        const TOwnRecordWrite write = WriteOwnRecordToSlot(view.data(), slot.Text, view.size(), view.size());
        EXPECT_EQ(write.Written, slot.Written) << slot.Text;
        EXPECT_EQ(write.TakenRequest, slot.Taken) << slot.Text;
        // Reads up to the first NUL, so bytes of the old record that remain behind the new one's
        // end do not matter.
        EXPECT_EQ(ReadSlot(view.data(), view.size(), view.size()), slot.After) << slot.Text;
    }
}

}  // namespace
