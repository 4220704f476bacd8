// The monitor holding one box at a time through the HID layer's box port: claiming it when
// it comes, letting it go when it goes, and telling the CRM, over the scripted HID system.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "app/Monitor.h"
#include "doubles/CaseName.h"
#include "doubles/Doubles.h"
#include "doubles/HidDoubles.h"
#include "hid/HidBoxPort.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const std::string kPresent = "\x02"
                             "1";
const std::string kAbsent = "\x02"
                            "0";

class Attachment : public ::testing::Test {
protected:
    Attachment() : Monitor(View, Errors, MemoryMailboxes(Mailbox), NewPort()) {}

    std::unique_ptr<IBoxPort> NewPort() {
        auto port = std::make_unique<THidBoxPort>(THidPorts{Os, Main, std::make_shared<TThreadErrors>()});
        Port = port.get();
        return port;
    }

    void Start() {
        Monitor.Start();
        Os->DeliverPosted();  // the first scan, from the message loop
    }
    // A device-change notice of the system after each plug and unplug.
    void Plug(std::uint32_t devInst) {
        Os->Plug({devInst, BoxPath("box" + std::to_string(devInst))});
        Notice();
    }
    void Unplug(std::uint32_t devInst) {
        Os->Unplug(devInst);
        Notice();
    }
    // A device-change notice of the system; it reaches only a monitor that watches for them.
    void Notice() {
        if (Os->WatchTarget) Os->WatchTarget->WatchWindowProc(kWmDeviceChange, kDbtDevNodesChanged, 0);
    }

    // The number in a box's path: 1 for BoxPath("box1").
    static std::uint32_t Number(const THidDevice& box) {
        const std::size_t at = box.Path().find("#box");
        return at == std::string::npos ? 0 : static_cast<std::uint32_t>(std::stoul(box.Path().substr(at + 4)));
    }
    // The held box's number, 0 for none.
    std::uint32_t Held() const { return Port->HeldBox() == nullptr ? 0 : Number(*Port->HeldBox()); }
    // The held box says text, a character a report, and the monitor takes each report in.
    void BoxSays(const std::string& text) {
        for (const char c : text)
            if (!BoxReports({4, static_cast<std::uint8_t>(c), 0, 0, 0, 0, 0, 0, 0})) return;
    }
    bool BoxReports(std::vector<std::uint8_t> report) {
        const int completed = Os->Counter("completed");
        Os->Complete(std::move(report));
        if (Main->PumpUntil([&] { return Os->Counter("completed") != completed && Os->ReaderIdle(); })) return true;
        ADD_FAILURE() << "the held box's reader no longer takes reports";
        return false;
    }
    // The command characters the boxes took, as one text.
    std::string Commands() const {
        std::string text;
        for (const auto& report : Os->Features()) text += static_cast<char>(report.at(1));
        return text;
    }

    std::shared_ptr<TFakeHidOs> Os = std::make_shared<TFakeHidOs>();
    std::shared_ptr<TQueueMainThread> Main = std::make_shared<TQueueMainThread>();
    THidBoxPort* Port = nullptr;  // the monitor's
    TRecordingView View;
    TSystemErrors Errors;
    TMemoryMailbox* Mailbox = nullptr;
    TMonitor Monitor;
};

TEST_F(Attachment, BoxPluggedBeforeStartIsClaimedByTheFirstScanAndItsCallsReachTheCrm) {
    Os->Plug({1, BoxPath("box1")});
    Monitor.Start();
    EXPECT_EQ(Held(), 0u) << "nothing is scanned while the window is being created";
    EXPECT_THAT(Mailbox->Written, IsEmpty());

    Os->DeliverPosted();
    EXPECT_EQ(Held(), 1u);
    EXPECT_TRUE(Monitor.BoxPresent());
    EXPECT_THAT(Mailbox->Written, ElementsAre(kPresent));
    EXPECT_THAT(View.DialTestStates, ElementsAre(false, true));
    EXPECT_THAT(View.BoxStates, ElementsAre(true));

    BoxSays("ATCID13800138000\r\n");
    EXPECT_EQ(Mailbox->Written.back(), "\x01"
                                       "13800138000");
}

struct PlugCase {
    std::string Name;
    friend void PrintTo(const PlugCase& row, std::ostream* os) { *os << row.Name; }
    std::vector<int> Steps;  // +N plugs box N, -N pulls it out, 9 plugs a device of another product
    std::vector<std::string> Records;
    std::uint32_t Held;
};

class PlugSequence : public Attachment, public ::testing::WithParamInterface<PlugCase> {};

TEST_P(PlugSequence, HoldsOneBoxAndAnnouncesOnlyItsComingAndGoing) {
    Start();
    for (const int step : GetParam().Steps) {
        if (step == 9) {
            Os->Plug({9, "\\\\?\\hid#vid_0c70&pid_0001#pad#{4d1e55b2-f16f-11cf-88cb-001111000030}"});
            Notice();
        } else if (step > 0) {
            Plug(static_cast<std::uint32_t>(step));
        } else {
            Unplug(static_cast<std::uint32_t>(-step));
        }
    }
    EXPECT_THAT(Mailbox->Written, ElementsAreArray(GetParam().Records));
    EXPECT_EQ(Held(), GetParam().Held);
    EXPECT_EQ(Monitor.BoxPresent(), GetParam().Held != 0);
    for (std::size_t i = 0; i < Port->Boxes()->Count(); ++i) {
        const THidDevice& listed = Port->Boxes()->Device(i);
        EXPECT_EQ(listed.Claimed(), Number(listed) == GetParam().Held) << listed.Path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, PlugSequence,
    ::testing::Values(PlugCase{"OneBoxComes", {+1}, {kPresent}, 1},
                      PlugCase{"SecondBoxStaysFree", {+1, +2}, {kPresent}, 1},
                      PlugCase{"HeldBoxGoes", {+1, -1}, {kPresent, kAbsent}, 0},
                      PlugCase{"FreeBoxGoingLeavesTheHeldOneAlone", {+1, +2, -2}, {kPresent}, 1},
                      PlugCase{"HeldBoxGoingHandsOverToTheFreeOne", {+1, +2, -1}, {kPresent, kPresent}, 2},
                      PlugCase{"NextBoxAfterTheHeldOneWent", {+1, -1, +3}, {kPresent, kAbsent, kPresent}, 3},
                      PlugCase{"OtherProductNeverCounts", {9, +1, -9}, {kPresent}, 1}),
    CaseName());

TEST_F(Attachment, HeldBoxGoneEndsThePendingDialAndItsDestroyed) {
    Start();
    Plug(1);
    Monitor.Dial("0,123", TDialOrigin::Menu);
    EXPECT_EQ(Commands(), "ATD0\r\n");
    ASSERT_EQ(Monitor.PendingOperation(), opDialOutside);

    Unplug(1);
    EXPECT_EQ(Monitor.PendingOperation(), opNone);
    EXPECT_EQ(Port->Boxes()->Count(), 0u);
    EXPECT_EQ(Os->OpenHandles(), 0);

    // A later box dials at once instead of being refused as busy, and the old "0" step's
    // answer no longer counts.
    Plug(2);
    Monitor.Dial("456", TDialOrigin::Menu);
    BoxSays("ATDOK\r\n");  // "123" was forgotten with the old box: nothing follows
    EXPECT_EQ(Commands(), "ATD0\r\nATD456\r\n");
}

TEST_F(Attachment, TheNextBoxsFirstCallArrivesWholeAfterTheHeldBoxWentMidLine) {
    Start();
    Plug(1);
    Plug(2);
    BoxSays("ATCID139");
    Unplug(1);
    ASSERT_EQ(Held(), 2u);

    BoxSays("ATCID13800138000\r\n");
    EXPECT_EQ(Mailbox->Written.back(), "\x01"
                                       "13800138000");
}

TEST_F(Attachment, HeldBoxGoneStopsItsHangUpTimerSoTheNextBoxIsNotHungUp) {
    Start();
    Plug(1);
    Plug(2);
    Monitor.Dial("123", TDialOrigin::Menu);
    BoxSays("ATDOK\r\n");
    ASSERT_EQ(View.TimerStarts, 1);

    Unplug(1);
    ASSERT_EQ(Held(), 2u);
    EXPECT_EQ(View.TimerStarts, View.TimerStops);
    Monitor.OnHangUpTimer();  // a tick that was already on its way
    EXPECT_EQ(Commands(), "ATD123\r\n");
    EXPECT_EQ(Monitor.PendingOperation(), opNone);
}

TEST_F(Attachment, ACallerLineTheMailboxCannotTakeIsLoggedOnlyAndTheNextCallArrives) {
    Start();
    Plug(1);
    // A garbled call whose number is too long for the slot.
    BoxSays("ATCID" + std::string(1100, '8') + "\r\n");
    EXPECT_EQ(View.Log.back(), "写字符串失败，字符串太大！");
    EXPECT_THAT(Mailbox->Written, ElementsAre(kPresent)) << "the error text is not forwarded";

    BoxSays("ATCID13900139000\r\n");
    EXPECT_EQ(Mailbox->Written.back(), "\x01"
                                       "13900139000");
}

TEST_F(Attachment, ABoxPulledAndPutBackBetweenTwoScansKeepsWorking) {
    Start();
    Plug(1);
    Monitor.Dial("1", TDialOrigin::Menu);
    BoxSays("ATDOK\r\n");

    Os->Replug(1);
    Notice();  // the same interface is listed: the object stays, its handles are dead
    BoxSays("ATCID13800138000\r\n");
    Monitor.Dial("2", TDialOrigin::Menu);
    EXPECT_EQ(Commands(), "ATD1\r\nATD2\r\n");
    EXPECT_EQ(Mailbox->Written.back(), "\x01"
                                       "13800138000");
    EXPECT_EQ(Os->Counter("badCloses"), 0);
}

// The system slept, and the box stayed plugged but lost its handles on the way, with no
// notice: the read waiting on it would wait for good. After the resume it is read again and
// takes dials, without a re-plug; and the boxes are looked for again.
TEST_F(Attachment, AfterASleepABoxThatLostItsHandlesIsReadAgainWithoutARePlug) {
    Start();
    Plug(1);
    Monitor.Dial("1", TDialOrigin::Menu);
    BoxSays("ATDOK\r\n");
    ASSERT_TRUE(Main->PumpUntil([&] { return Os->ReaderIdle(); }));
    Os->Strand(1);
    const int readOpens = Os->Counter("readOpens");
    const std::uint32_t scans = Port->Boxes()->Scans();

    Monitor.SystemResumed();
    EXPECT_EQ(Port->Boxes()->Scans(), scans + 1);
    ASSERT_TRUE(Main->PumpUntil([&] { return Os->Counter("readOpens") > readOpens && Os->ReaderIdle(); }))
        << "the box is not opened anew";
    BoxSays("ATCID13800138000\r\n");
    EXPECT_EQ(Mailbox->Written.back(), "\x01"
                                       "13800138000");
    Monitor.Dial("2", TDialOrigin::Menu);
    BoxSays("ATDOK\r\n");
    EXPECT_EQ(Commands(), "ATD1\r\nATD2\r\n");
    EXPECT_EQ(Os->Counter("badCloses"), 0);
}

// A resume that the box came through whole changes nothing: its handles are kept, and what it
// said before the sleep joins what it says after.
TEST_F(Attachment, AfterASleepABoxWithLiveHandlesKeepsThem) {
    Start();
    Plug(1);
    BoxSays("ATCID139");
    const int readOpens = Os->Counter("readOpens");
    Monitor.SystemResumed();
    Main->Pump();
    BoxSays("00139000\r\n");
    EXPECT_EQ(Mailbox->Written.back(), "\x01"
                                       "13900139000");
    EXPECT_EQ(Os->Counter("readOpens"), readOpens);
}

// The box goes and comes back before a scan looks, in the middle of a line: what it said
// before went to handles that reach nothing now, and is never joined to what it says after.
struct ReconnectionCase {
    const char* Name;
    friend void PrintTo(const ReconnectionCase& row, std::ostream* os) { *os << row.Name; }
    std::string Before;  // said before the reconnection
    std::string After;   // said after it
};

class LineAcrossAReconnection : public Attachment, public ::testing::WithParamInterface<ReconnectionCase> {};

TEST_P(LineAcrossAReconnection, IsNotJoined) {
    Start();
    Plug(1);
    BoxSays(GetParam().Before);
    const std::uint32_t reconnections = Port->Reconnections();
    Os->Replug(1);
    ASSERT_TRUE(Main->PumpUntil([&] { return Port->Reconnections() != reconnections && Os->ReaderIdle(); }))
        << "the reader opens the box anew";
    Notice();  // the same interface is listed: the object stays
    BoxSays(GetParam().After);

    std::vector<std::string> calls;
    for (const std::string& record : Mailbox->Written)
        if (record[0] == mkCallerNumber) calls.push_back(record.substr(1));
    EXPECT_THAT(calls, ElementsAre("13912345678"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LineAcrossAReconnection,
                         ::testing::Values(ReconnectionCase{"ACallAfterAnUnfinishedOne", "ATCID1391",
                                                            "ATCID13912345678\r\n"},
                                           ReconnectionCase{"TheRestOfALineWhoseStartWentBefore", "ATCID1391",
                                                            "88\r\nATCID13912345678\r\n"}),
                         CaseName());

// The box goes and comes back before a scan looks, between a command and its answer: the
// answer went to handles that reach nothing. The next dial is made, not refused as busy.
TEST_F(Attachment, ACommandWhoseAnswerAQuickReplugLostDoesNotKeepDiallingBusy) {
    Start();
    Plug(1);
    ASSERT_TRUE(Os->WaitForBegins(1));
    Monitor.Dial("1", TDialOrigin::Menu);
    const int begins = Os->BeginAttempts();
    Os->Replug(1);
    // The read pending on it fails, and the reader tells why before it goes on.
    ASSERT_TRUE(Main->PumpUntil([&] { return Os->BeginAttempts() >= begins + 2; }))
        << "the reader finds its handle dead and opens a fresh one";
    Notice();  // the same interface is listed: the object stays

    Monitor.Dial("2", TDialOrigin::Menu);
    BoxSays("ATDOK\r\n");
    EXPECT_EQ(Commands(), "ATD1\r\nATD2\r\n");
    EXPECT_EQ(Mailbox->Written.back(), "\x04"
                                       "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！");
}

// The box goes after the scan listed it and before the monitor claims it, and is back before
// the next scan: the monitor holds it without having read its capabilities or started its reader.
TEST_F(Attachment, ABoxAwayAtTheMomentItIsClaimedIsReadOnceTheNextScanListsItAgain) {
    Start();
    Os->AfterNextListing([this] { Os->Unplug(1); });
    Plug(1);
    ASSERT_EQ(Held(), 1u);
    Os->Plug({1, BoxPath("box1")});
    Notice();

    BoxSays("ATCID13800138000\r\n");
    EXPECT_EQ(Mailbox->Written.back(), "\x01"
                                       "13800138000");
    Monitor.Dial("2", TDialOrigin::Menu);
    EXPECT_EQ(Commands(), "ATD2\r\n");
}

// A box comes, and later goes, while a scan runs, after that scan listed the interfaces: its
// notice arrives in the scan (a handler's wait lets it in), and the scan that follows finds it.
TEST_F(Attachment, ABoxPluggedOrPulledWhileAScanRunsIsSeenByTheScanAfterIt) {
    Start();
    Os->AfterNextListing([this] { Plug(1); });
    Notice();
    ASSERT_EQ(Held(), 1u);
    EXPECT_THAT(Mailbox->Written, ElementsAre(kPresent));
    BoxSays("ATCID13800138000\r\n");
    EXPECT_EQ(Mailbox->Written.back(), "\x01"
                                       "13800138000");
    Monitor.Dial("2", TDialOrigin::Menu);
    EXPECT_EQ(Commands(), "ATD2\r\n");

    Os->AfterNextListing([this] { Unplug(1); });
    Notice();
    EXPECT_EQ(Held(), 0u);
    EXPECT_EQ(Mailbox->Written.back(), kAbsent);
    EXPECT_EQ(Os->LiveReads(), 0) << "the pulled box's reader has ended";
    EXPECT_EQ(Os->OpenHandles(), 0);
}

// Another program (a vendor's tool, a virus scan) holds the box open when the monitor claims
// it, and lets go later, with no notice of the system. The box is read as soon as it can be,
// its cause told once however often the reader tries; no dial goes out while its answer could
// not be read, and dialling is not left refused as busy.
struct HoldCase {
    const char* Name;
    friend void PrintTo(const HoldCase& row, std::ostream* os) { *os << row.Name; }
    THolder Holder;
    std::vector<std::string> ReadErrors;  // what the CRM hears of the hold
    bool ReadWhileHeld;                   // the box's calls arrive while the other program holds it
};

class HeldByAnotherProgram : public Attachment, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HeldByAnotherProgram, IsReadOnceItCanBeAndNotDialledBefore) {
    const HoldCase& row = GetParam();
    Errors.Texts = {{32, "The process cannot access the file because it is being used by another process.\r\n"}};
    Start();
    TFakeInterface box{1, BoxPath("box1")};
    box.HeldBy = row.Holder;
    Os->Plug(box);
    Notice();
    ASSERT_EQ(Held(), 1u);
    EXPECT_EQ(Mailbox->Written.at(0), kPresent);

    if (row.ReadWhileHeld) {
        ASSERT_TRUE(Main->PumpUntil([&] { return Os->ReaderIdle(); }));
        BoxSays("ATCID13800138000\r\n");
        EXPECT_EQ(Mailbox->Written.back(), "\x01"
                                           "13800138000");
    } else {
        const int readOpens = Os->Counter("readOpens");
        ASSERT_TRUE(Main->PumpUntil([&] { return Os->Counter("readOpens") >= readOpens + 2; }))
            << "the reader tries again by itself";
        Main->Pump();
        Monitor.Dial("123", TDialOrigin::Menu);
        EXPECT_EQ(Mailbox->Written.back(), "\x04"
                                           "系统处于其他操作中，无法完成拨号请求！");
        EXPECT_EQ(Commands(), "") << "nothing is sent that the box's answer could not be read to";
        EXPECT_EQ(Monitor.PendingOperation(), opNone);
    }
    std::vector<std::string> readErrors;
    for (const std::string& record : Mailbox->Written)
        if (record.rfind("\x04"
                         "READ ERROR",
                         0) == 0)
            readErrors.push_back(record.substr(1));
    EXPECT_THAT(readErrors, ElementsAreArray(row.ReadErrors));

    Os->Hold(1, THolder::Nobody);  // let go, and no notice comes
    ASSERT_TRUE(Main->PumpUntil([&] { return Os->ReaderIdle(); })) << "reading starts by itself";
    BoxSays("ATCID13900139000\r\n");
    EXPECT_EQ(Mailbox->Written.back(), "\x01"
                                       "13900139000");
    Monitor.Dial("2", TDialOrigin::Menu);
    BoxSays("ATDOK\r\n");
    EXPECT_EQ(Commands(), "ATD2\r\n");
    EXPECT_EQ(Mailbox->Written.back(), "\x04"
                                       "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！");
}

INSTANTIATE_TEST_SUITE_P(
    Holders, HeldByAnotherProgram,
    ::testing::Values(HoldCase{"Exclusively",
                               THolder::Exclusively,
                               {"READ ERROR: The process cannot access the file because it is being used by another "
                                "process (20)"},
                               false},
                      HoldCase{"SharingReadingOnly", THolder::SharesReading, {}, true}),
    CaseName());

TEST_F(Attachment, ReadErrorsOfTheHeldBoxReachTheCrmAndKeepTheBox) {
    Errors.Texts = {{1167, "The device is not connected.\r\n"}};
    Os->FailStarts(1167);
    Start();
    Plug(1);
    ASSERT_TRUE(Os->WaitForBegins(1));
    ASSERT_TRUE(Main->PumpUntil([&] { return Mailbox->Written.size() >= 2; }));
    EXPECT_EQ(Mailbox->Written[1], "\x04"
                                   "READ ERROR: The device is not connected (48F)");
    EXPECT_EQ(Held(), 1u);
    Os->FailStarts(0);
}

TEST_F(Attachment, CloseStopsTheHeldBoxSoNothingReachesTheMonitorAfterwards) {
    Start();
    Plug(1);
    BoxSays("ATCID1");  // an unfinished line

    Monitor.Close();
    EXPECT_EQ(Port->HeldBox(), nullptr);
    EXPECT_EQ(Port->Boxes(), nullptr);
    EXPECT_EQ(Os->LiveReads(), 0) << "the reader has ended";
    EXPECT_EQ(Os->OpenHandles(), 0);
    EXPECT_EQ(Mailbox->Written.back(), kAbsent);

    Os->Complete({4, '\r'});
    Os->Complete({4, '\n'});
    Main->Pump();
    EXPECT_EQ(Mailbox->Written.back(), kAbsent);
}

// Stopping a reader waits, and the wait runs what other threads and programs send meanwhile,
// such as a close request. Sent to the monitor while a scan returns the held box, it comes
// back once the scan has finished its work, instead of freeing the controller under it.
TEST_F(Attachment, ACloseRequestWhileAScanReturnsTheHeldBoxIsCarriedOutAfterTheScan) {
    Start();
    Plug(1);
    Plug(2);
    bool closedInside = true;
    std::thread sender([&] { Main->Run([&] { closedInside = Monitor.RequestClose(); }); });
    ASSERT_TRUE(Main->WaitForCall());
    Unplug(1);  // the scan stops box 1's reader, and the request runs in that wait
    sender.join();

    EXPECT_FALSE(closedInside);
    EXPECT_EQ(View.Closes, 1) << "the close is asked for again";
    EXPECT_EQ(Held(), 2u) << "the scan went on: the free box took over";
    EXPECT_THAT(Mailbox->Written, ElementsAre(kPresent, kPresent));

    EXPECT_TRUE(Monitor.RequestClose());  // the request again, from the message loop
    EXPECT_EQ(Port->Boxes(), nullptr);
    EXPECT_EQ(Os->LiveReads(), 0);
    EXPECT_EQ(Os->OpenHandles(), 0);
    EXPECT_THAT(Mailbox->Written, ElementsAre(kPresent, kPresent, kAbsent));
}

TEST_F(Attachment, ACloseRequestWhileTheCloseStopsTheHeldBoxChangesNothing) {
    Start();
    Plug(1);
    bool closedInside = true;
    std::thread sender([&] { Main->Run([&] { closedInside = Monitor.RequestClose(); }); });
    ASSERT_TRUE(Main->WaitForCall());
    EXPECT_TRUE(Monitor.RequestClose());  // the request runs while the close waits for the reader
    sender.join();

    EXPECT_FALSE(closedInside);
    EXPECT_EQ(View.Closes, 0);
    EXPECT_THAT(Mailbox->Written, ElementsAre(kPresent, kAbsent)) << "one close, one last record";
}

TEST_F(Attachment, WithoutHidSupportNoBoxIsEverSeen) {
    Os->Supported = false;
    Os->Plug({1, BoxPath("box1")});
    Start();
    Plug(2);
    EXPECT_EQ(Held(), 0u);
    EXPECT_THAT(Mailbox->Written, IsEmpty());
    EXPECT_EQ(Os->Counter("opens"), 0);
}

}  // namespace
