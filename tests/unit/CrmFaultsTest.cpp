// A CRM that misbehaves: it leaves a request behind while no monitor runs, ends in the middle
// of a write, announces a request long after it wrote it, or holds the mailbox's mutex. The
// monitor acts only on fresh, whole requests, and its own records reach the CRM in order
// without the monitor ever waiting on the CRM without limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "doubles/CaseName.h"
#include "doubles/MonitorFixture.h"

namespace {

using namespace std::chrono_literals;

const std::string kUntrusted = "另一程序写来电邮箱时中途退出，邮箱内容不完整，其中的请求未执行";
const std::string kDialDone = "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！";

std::size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// A CRM that ended while it copied a request over the monitor's caller record: the slot holds
// the request's first bytes and the rest of the record, a "request" nobody wrote.
struct HalfWriteCase {
    const char* Name;
    friend void PrintTo(const HalfWriteCase& row, std::ostream* os) { *os << row.Name; }
    std::string Bytes;                             // what the CRM copied before it ended
    std::function<void(MonitorFixture&)> FoundBy;  // what takes the abandoned mutex
    std::vector<std::string> Written;              // the monitor's records, in order
};

class HalfWrittenSlot : public MonitorFixture, public ::testing::WithParamInterface<HalfWriteCase> {
public:
    using MonitorFixture::BoxSays;
    using MonitorFixture::Mailbox;
};

TEST_P(HalfWrittenSlot, IsActedOnNeitherNowNorLater) {
    BoxSays("ATCID13800138000");
    Forget();
    Mailbox.DieWritingFromCrm(GetParam().Bytes);
    GetParam().FoundBy(*this);
    Mailbox.Notify();  // a late notice finds nothing either
    EXPECT_EQ(Taken(), "") << "acted on bytes no request held";
    EXPECT_EQ(Mailbox.Written, GetParam().Written);
    EXPECT_EQ(Count(View.Log, kUntrusted), 1u);

    // The mutex is the monitor's again: the next request is whole, and served.
    Mailbox.WriteFromCrm("\x05"
                         "456");
    BoxSays("ATDOK");
    EXPECT_EQ(Taken(), "ATD456\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HalfWrittenSlot,
    ::testing::Values(HalfWriteCase{"DialFoundByANotice",
                                    "\x05"
                                    "123",
                                    [](MonitorFixture& f) { static_cast<HalfWrittenSlot&>(f).Mailbox.Notify(); },
                                    {}},
                      HalfWriteCase{"DialFoundByTheMonitorsOwnRecord",
                                    "\x05"
                                    "123",
                                    [](MonitorFixture& f) { static_cast<HalfWrittenSlot&>(f).BoxSays("ATRING"); },
                                    {"\x04有电话呼入..."}},
                      HalfWriteCase{"StateQueryFoundByANotice",
                                    "\x03",
                                    [](MonitorFixture& f) { static_cast<HalfWrittenSlot&>(f).Mailbox.Notify(); },
                                    {}}),
    CaseName());

// A request the monitor's own record took out of the slot is the CRM's only while its notice
// follows within kTakenRequestLife: a later one means the request was not just written.
struct TakenRequestCase {
    const char* Name;
    friend void PrintTo(const TakenRequestCase& row, std::ostream* os) { *os << row.Name; }
    std::chrono::milliseconds NoticeAfter;
    std::string Sent;
    std::vector<std::string> Log;
};

class TakenRequest : public MonitorFixture, public ::testing::WithParamInterface<TakenRequestCase> {};

TEST_P(TakenRequest, IsDialledOnlyWhenItsNoticeComesSoon) {
    Mailbox.PutFromCrm("\x05"
                       "123");
    BoxSays("ATCID555");  // takes the request out
    Now += GetParam().NoticeAfter;
    Mailbox.Notify();
    Mailbox.Notify();
    EXPECT_EQ(Taken(), GetParam().Sent);
    std::vector<std::string> lines = View.Log;
    std::erase(lines, "555");
    EXPECT_EQ(lines, GetParam().Log);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakenRequest,
    ::testing::Values(TakenRequestCase{"AtOnce", 0ms, "ATD123\r\n", {}},
                      TakenRequestCase{"After5Seconds", 5000ms, "ATD123\r\n", {}},
                      TakenRequestCase{"LaterThan5Seconds", 5001ms, "", {"拨号请求的通知迟于5秒，未执行：123"}}),
    CaseName());

// A request that waits in the slot when the monitor opens the mailbox was written while no
// monitor ran. It is never acted on: not at the CRM's first notice, not after the monitor's
// first record.
struct LeftRequestCase {
    const char* Name;
    friend void PrintTo(const LeftRequestCase& row, std::ostream* os) { *os << row.Name; }
    std::string Request;
    std::vector<std::string> Log;
};

class RequestLeftBeforeStart : public ::testing::TestWithParam<LeftRequestCase> {};

TEST_P(RequestLeftBeforeStart, IsNeverActedOn) {
    auto own = std::make_unique<TMemoryMailbox>(kCrmMailboxSize);
    TMemoryMailbox& mailbox = *own;
    mailbox.PutFromCrm(GetParam().Request);
    TRecordingView view;
    TTableErrors errors;
    auto ownBox = std::make_unique<TFakeBoxPort>(errors);
    TFakeBoxPort& box = *ownBox;
    TMonitor monitor(
        view, errors, [&](std::uint32_t) { return std::move(own); }, std::move(ownBox));
    monitor.Start();
    box.Arrive();
    mailbox.Notify();
    mailbox.Notify();
    EXPECT_TRUE(box.Sent().empty()) << "dialled a request from before the start";
    EXPECT_EQ(mailbox.Written, std::vector<std::string>{"\x02"
                                                        "1"})
        << "only the box's arrival, no answer";
    EXPECT_EQ(view.Log, GetParam().Log);
}

INSTANTIATE_TEST_SUITE_P(Cases, RequestLeftBeforeStart,
                         ::testing::Values(LeftRequestCase{"Dial",
                                                           "\x05"
                                                           "88776655",
                                                           {"程序启动前留下的拨号请求未执行：88776655"}},
                                           LeftRequestCase{"StateQuery", "\x03", {}}),
                         CaseName());

// While the CRM holds the mailbox's mutex, the monitor waits for it kMutexWaitMs at a time and
// keeps its records, in order, for the retry timer.
class CrmHoldsTheMutex : public MonitorFixture {
protected:
    void CrmHolds() {
        Mailbox.CrmHolds = true;
        Mailbox.Waits.clear();
    }
};

TEST_F(CrmHoldsTheMutex, RecordsWaitInOrderWithOneBoundedWaitEach) {
    CrmHolds();
    BoxSays("ATCID111");
    BoxSays("ATRING");
    BoxSays("ATCID222");
    EXPECT_TRUE(Mailbox.Written.empty());
    EXPECT_TRUE(View.MailboxRetrying);
    EXPECT_EQ(Mailbox.Waits, std::vector<std::uint32_t>{TCrmLink::kMutexWaitMs})
        << "only the first record waits; the others join it";
    for (int tick = 0; tick < 3; ++tick) Monitor.OnMailboxRetryTimer();
    EXPECT_TRUE(Mailbox.Written.empty());
    EXPECT_EQ(Mailbox.Waits.size(), 4u);

    Mailbox.CrmHolds = false;
    Monitor.OnMailboxRetryTimer();
    EXPECT_EQ(Mailbox.Written, (std::vector<std::string>{"\x01"
                                                         "111",
                                                         "\x04有电话呼入...",
                                                         "\x01"
                                                         "222"}));
    EXPECT_FALSE(View.MailboxRetrying);
    EXPECT_TRUE(std::all_of(Mailbox.Waits.begin(), Mailbox.Waits.end(),
                            [](std::uint32_t wait) { return wait <= TCrmLink::kMutexWaitMs; }));
}

// The CRM's notice may come while the mutex is held still (by another CRM, or a slow one):
// its request is taken once the mutex is free, and the kept records go first.
TEST_F(CrmHoldsTheMutex, ARequestNoticedMeanwhileIsServedOnceTheMutexIsFree) {
    CrmHolds();
    BoxSays("ATCID111");
    Mailbox.PutFromCrm("\x05"
                       "123");
    Mailbox.Notify();
    EXPECT_EQ(Taken(), "");
    Mailbox.CrmHolds = false;
    Monitor.OnMailboxRetryTimer();
    EXPECT_EQ(Mailbox.Written, std::vector<std::string>{"\x01"
                                                        "111"});
    EXPECT_EQ(Taken(), "ATD123\r\n") << "taken out by the record, dialled for the notice that came";
    Monitor.OnMailboxRetryTimer();
    Mailbox.Notify();
    EXPECT_EQ(Taken(), "ATD123\r\n");
    EXPECT_FALSE(View.MailboxRetrying);
}

TEST_F(CrmHoldsTheMutex, ARecordTooBigIsRefusedAtOnceAndEmptiesTheSlotInItsTurn) {
    CrmHolds();
    BoxSays("ATCID111");
    View.InputAnswers = {std::string(1023, 'x')};
    EXPECT_THROW(Monitor.TestIncomingCall(), Exception);
    Mailbox.CrmHolds = false;
    Monitor.OnMailboxRetryTimer();
    EXPECT_EQ(Mailbox.Written, std::vector<std::string>{"\x01"
                                                        "111"});
    EXPECT_EQ(Mailbox.Slot[0], 0);
}

// The close waits for the last records kCloseWaitMs at most, all of them together.
TEST_F(CrmHoldsTheMutex, CloseEndsWithinItsLimitAndWritesWhatItCan) {
    CrmHolds();
    BoxSays("ATCID111");
    const auto before = Now;
    Monitor.Close();
    EXPECT_LE(Now - before, std::chrono::milliseconds(TCrmLink::kMutexWaitMs + TCrmLink::kCloseWaitMs));
    EXPECT_TRUE(Mailbox.Written.empty());
    EXPECT_FALSE(View.MailboxRetrying);
}

TEST_F(CrmHoldsTheMutex, CloseWritesTheKeptRecordsAndTheLastOnceTheCrmLetsGo) {
    CrmHolds();
    BoxSays("ATCID111");
    // The CRM lets go during the close's wait.
    Mailbox.Waited = [this](std::uint32_t) {
        Now += 500ms;
        Mailbox.CrmHolds = false;
    };
    Monitor.Close();
    EXPECT_EQ(Mailbox.Written, (std::vector<std::string>{"\x01"
                                                         "111",
                                                         "\x02"
                                                         "0"}));
}

TEST_F(CrmHoldsTheMutex, KeepsAtMostItsBoundDroppingTheOldestAndSaysSoOnce) {
    CrmHolds();
    for (std::size_t call = 0; call <= TCrmLink::kMaxKeptRecords; ++call) BoxSays("ATCID" + std::to_string(call));
    Mailbox.CrmHolds = false;
    Monitor.OnMailboxRetryTimer();
    ASSERT_EQ(Mailbox.Written.size(), TCrmLink::kMaxKeptRecords);
    EXPECT_EQ(Mailbox.Written.front(), "\x01"
                                       "1");
    EXPECT_EQ(Mailbox.Written.back(), "\x01" + std::to_string(TCrmLink::kMaxKeptRecords));
    EXPECT_EQ(Count(View.Log, "来电邮箱被另一程序长时间占用，最早的记录已丢弃"), 1u);
}

}  // namespace
