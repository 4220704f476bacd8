// A device: opening on demand, feature reports, and its reader thread handing reports to the
// main thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doubles/CaseName.h"
#include "doubles/HidFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class Device : public HidFixture {
protected:
    THidDevice* Box = nullptr;

    // One box, listed, with a short retry wait so that the tests are quick.
    void SetUp() override {
        Controller->SetReadRetryWait(10);
        PlugBoxes({1});
        Notice();
        Box = &Listed(0);
    }
    void TearDown() override {
        if (Box != nullptr && Box->Claimed()) Controller->Return(*Box);
    }
    // Claims the box with the recorder's handlers: its reader starts.
    void Claim() { ASSERT_TRUE(Controller->Claim(*Box, Events.Handlers())); }

    // Hands the reader one completion and runs the delivery it leads to, if any.
    void Feed(std::vector<std::uint8_t> bytes) {
        const int completed = Os->Counter("completed");
        Os->Complete(std::move(bytes));
        // The reader begins its next read only after the previous one was dealt with.
        if (!Main->PumpUntil([&] { return Os->Counter("completed") != completed && Os->ReaderIdle(); }))
            ADD_FAILURE() << "the reader no longer takes reports";
    }
};

TEST_F(Device, ReportsReachTheDataHandlerOnTheMainThread) {
    Claim();
    ASSERT_TRUE(Box->Reading());
    Feed({4, 'A', 0, 0, 0, 0, 0, 0, 0});
    Feed({4});
    Feed({});  // 0 bytes: nothing
    Os->CompleteFailed(kErrorGenFailure);
    Feed({4, 'B'});  // after a failed read the reader goes on
    EXPECT_THAT(Events.Reports, ElementsAre(TReport{4, {'A', 0, 0, 0, 0, 0, 0, 0}}, TReport{4, {}}, TReport{4, {'B'}}));
    EXPECT_FALSE(Events.OffMainThread);
    EXPECT_THAT(Events.Errors, ElementsAre(kErrorGenFailure)) << "a failed read tells why, an empty one nothing";
}

struct StartCase {
    std::string Name;
    friend void PrintTo(const StartCase& row, std::ostream* os) { *os << row.Name; }
    bool Handler;
    bool Claimed;
    bool FullAccess;
    std::uint16_t ReportLength;
    bool Reads;
};

class ReaderStart : public HidFixture, public ::testing::WithParamInterface<StartCase> {};

// Access is not among the conditions: another program may hold the box now and let go later.
TEST_P(ReaderStart, NeedsAHandlerAClaimAndReportsWithALength) {
    const StartCase& row = GetParam();
    TFakeInterface hid{1, BoxPath("1"), row.FullAccess};
    hid.InputReportByteLength = row.ReportLength;
    Os->Plug(hid);
    Notice();
    THidDevice& box = Listed(0);
    EXPECT_FALSE(box.Reading()) << "an unclaimed device never reads";
    if (row.Claimed) {
        ASSERT_TRUE(Controller->Claim(box, row.Handler ? Events.Handlers() : THidReadHandlers{}));
    }
    EXPECT_EQ(box.Reading(), row.Reads);
}

INSTANTIATE_TEST_SUITE_P(Conditions, ReaderStart,
                         ::testing::Values(StartCase{"All", true, true, true, 9, true},
                                           StartCase{"NoHandler", false, true, true, 9, false},
                                           StartCase{"NotClaimed", true, false, true, 9, false},
                                           StartCase{"NoFullAccess", true, true, false, 9, true},
                                           StartCase{"NothingToRead", true, true, true, 0, false}),
                         CaseName{});

TEST_F(Device, StopRunsTheDeliveryTheReaderWaitsOnBeforeItReturns) {
    Claim();
    Os->Complete({4, 'Z'});
    ASSERT_TRUE(Main->WaitForCall());  // the reader waits for the main thread now

    Controller->Return(*Box);
    EXPECT_FALSE(Box->Reading());
    EXPECT_THAT(Events.Reports, ElementsAre(TReport{4, {'Z'}}));
}

TEST_F(Device, StopWhileAReadIsPendingCancelsIt) {
    Claim();
    ASSERT_TRUE(Os->WaitForBegins(1));
    Controller->Return(*Box);
    EXPECT_EQ(Os->Counter("cancels"), 1);
    EXPECT_EQ(Os->Counter("readsOnBadHandle"), 0);
    EXPECT_THAT(Events.Reports, IsEmpty());
}

TEST_F(Device, ReadsThatCannotStartReportEachDistinctErrorOnceAndDoNotSpin) {
    Os->FailStarts(kErrorGenFailure);
    Claim();
    ASSERT_TRUE(Main->WaitForCall());
    Main->Pump();
    ASSERT_TRUE(Os->WaitForBegins(12));
    EXPECT_EQ(Main->Pump(), 0) << "the same error is not reported again";
    EXPECT_GE(Os->Counter("idleWaits"), 5) << "a wait slice between attempts";

    Os->FailStarts(kErrorAccessDenied);
    ASSERT_TRUE(Main->WaitForCall());
    Main->Pump();
    Os->FailStarts(0);
    Feed({4, 'D'});
    Os->FailStarts(kErrorGenFailure);
    Os->Complete({});
    ASSERT_TRUE(Main->WaitForCall());
    Main->Pump();
    EXPECT_THAT(Events.Errors, ElementsAre(kErrorGenFailure, kErrorAccessDenied, kErrorGenFailure))
        << "after a read that started, the same error counts as new";
    EXPECT_THAT(Events.Reports, ElementsAre(TReport{4, {'D'}}));
}

// A read that cannot start on the open handle: only an error that says the handle is dead
// makes the reader open a fresh one, which counts as a reconnection (and so ends the line the
// box was saying). The box's own refusal leaves the handle, and the line, as they are.
struct ReadStartFailureCase {
    const char* Name;
    friend void PrintTo(const ReadStartFailureCase& row, std::ostream* os) { *os << row.Name; }
    std::uint32_t Code;
    bool Reconnects;
};

class ReadStartFailure : public Device, public ::testing::WithParamInterface<ReadStartFailureCase> {};

TEST_P(ReadStartFailure, CountsAReconnectionOnlyForADeadHandle) {
    const ReadStartFailureCase& row = GetParam();
    Claim();
    ASSERT_TRUE(Os->WaitForBegins(1));
    Os->FailStarts(row.Code);
    Os->Complete({});  // the next read is begun on the same handle, and fails to start
    ASSERT_TRUE(Main->PumpUntil([&] { return !Events.Errors.empty(); }));
    EXPECT_THAT(Events.Errors, ElementsAre(row.Code));
    EXPECT_EQ(Box->Reconnections() > 0, row.Reconnects);
    if (!row.Reconnects) {
        EXPECT_EQ(Os->Counter("readOpens"), 1) << "the handle that still reaches the box is kept";
    }
    Os->FailStarts(0);
}

INSTANTIATE_TEST_SUITE_P(Codes, ReadStartFailure,
                         ::testing::Values(ReadStartFailureCase{"Refused", kErrorGenFailure, false},
                                           ReadStartFailureCase{"AccessDenied", kErrorAccessDenied, false},
                                           ReadStartFailureCase{"DeviceNotConnected", kErrorDeviceNotConnected, true},
                                           ReadStartFailureCase{"DeviceRemoved", 55, true}),
                         CaseName());

// An idle claimed box must not wake the program: the reader sleeps until its report comes or
// it is stopped, and a stop still ends it at once.
TEST_F(Device, AnIdleReaderWaitsForItsReportOrItsStopWithoutATimeLimit) {
    Claim();
    ASSERT_TRUE(Os->WaitForCounter("readWaitsForever", 1)) << "the reader waits without a time limit";
    Feed({4, 'A'});
    ASSERT_TRUE(Os->WaitForCounter("readWaitsForever", 2));
    EXPECT_EQ(Os->Counter("timedReadWaits"), 0) << "no wait that ends by itself while a read is pending";

    Controller->Return(*Box);
    EXPECT_FALSE(Box->Reading());
    EXPECT_THAT(Events.Reports, ElementsAre(TReport{4, {'A'}}));
}

// A box whose reads begin and then fail, as a broken one's do.
TEST_F(Device, ReadsThatFailAfterTheyBeganReportTheirCauseOnceAndDoNotSpin) {
    Claim();
    for (int failure = 0; failure < 3; ++failure) {
        const int idleWaits = Os->Counter("idleWaits");
        Os->CompleteFailed(kErrorGenFailure);
        ASSERT_TRUE(Main->PumpUntil([&] { return Os->Counter("idleWaits") > idleWaits && Os->ReaderIdle(); }))
            << "a wait slice after each failed read";
    }
    Feed({4, 'A'});
    Os->CompleteFailed(kErrorGenFailure);
    ASSERT_TRUE(Main->PumpUntil([&] { return Events.Errors.size() == 2; }));
    EXPECT_THAT(Events.Errors, ElementsAre(kErrorGenFailure, kErrorGenFailure))
        << "once, and again after a read that succeeded";
    EXPECT_THAT(Events.Reports, ElementsAre(TReport{4, {'A'}}));
}

// The box pulled under a pending read, its path gone before the scan has seen it go: the read
// fails, no fresh handle can be had, and the handler hears why the read failed, once, however
// often the reader tries again. Put back, the box is read again.
TEST_F(Device, ABoxPulledUnderAReadReportsTheReadsOwnCauseOnce) {
    Claim();
    ASSERT_TRUE(Os->WaitForBegins(1));
    Os->Unplug(1);
    Os->Replug(1);
    const int readOpens = Os->Counter("readOpens");
    ASSERT_TRUE(Main->PumpUntil([&] { return Os->Counter("readOpens") > readOpens + 3; }))
        << "the reader tries a fresh handle again and again";
    Main->Pump();
    EXPECT_THAT(Events.Errors, ElementsAre(kErrorDeviceNotConnected)) << "not the path's error";

    PlugBoxes({1});
    ASSERT_TRUE(Main->PumpUntil([&] { return Os->ReaderIdle(); }));
    Feed({4, 'B'});
    EXPECT_THAT(Events.Reports, ElementsAre(TReport{4, {'B'}}));
}

TEST_F(Device, UnpluggingUnderAPendingReadNeverReadsOnAClosedOrReopenedHandle) {
    // Unplugging races the reader from every point of its loop.
    for (int round = 0; round < 20; ++round) {
        PlugBoxes({static_cast<std::uint32_t>(100 + round)});
        Notice();
        THidDevice& device = Listed(Controller->Count() - 1);
        const int attempts = Os->BeginAttempts();
        ASSERT_TRUE(Controller->Claim(device, Events.Handlers()));
        if (round % 2 == 0) {
            ASSERT_TRUE(Os->WaitForBegins(attempts + 1));
        }
        const int readOpens = Os->Counter("readOpens");
        device.MarkUnplugged();
        Main->Pump();
        Controller->Return(device);
        EXPECT_LE(Os->Counter("readOpens"), readOpens + 0) << "no handle is opened after the unplug";
    }
    EXPECT_EQ(Os->Counter("readsOnBadHandle"), 0);
    EXPECT_EQ(Os->Counter("badCloses"), 0);
    EXPECT_THAT(Events.Reports, IsEmpty());
}

// Where the reader stands when the scan marks its device unplugged.
struct UnplugCase {
    std::string Name;
    friend void PrintTo(const UnplugCase& row, std::ostream* os) { *os << row.Name; }
    bool StartFailing;  // a read that failed to start waits for the main thread; else a read is pending
};

class UnpluggedReader : public Device, public ::testing::WithParamInterface<UnplugCase> {};

TEST_P(UnpluggedReader, ReportsNoReadErrorsWhileItWaitsToBeReturned) {
    Claim();
    if (GetParam().StartFailing) {
        Os->FailStarts(kErrorGenFailure);
        Os->Complete({});
        ASSERT_TRUE(Main->WaitForCall());
    } else {
        ASSERT_TRUE(Os->WaitForBegins(1));
    }

    Box->MarkUnplugged();
    EXPECT_TRUE(Box->Reading()) << "marking a device unplugged does not stop its reader";
    const int idleWaits = Os->Counter("idleWaits");
    ASSERT_TRUE(Main->PumpUntil([&] { return Os->Counter("idleWaits") > idleWaits + 2; }));
    EXPECT_THAT(Events.Errors, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Unplugged, UnpluggedReader,
                         ::testing::Values(UnplugCase{"UnderAPendingRead", false},
                                           UnplugCase{"WhileAFailedStartWaits", true}),
                         CaseName{});

TEST_F(Device, NoHandlerRunsOnceTheMainThreadIsClosed) {
    Claim();
    Os->Complete({4, 'E'});
    ASSERT_TRUE(Main->WaitForCall());
    Main->Close();
    Controller->Return(*Box);
    EXPECT_THAT(Events.Reports, IsEmpty());
}

TEST_F(Device, AFailingHandlerLeavesTheReaderReading) {
    THidRecorder failing;
    THidReadHandlers handlers = failing.Handlers();
    handlers.Report = [&failing, report = handlers.Report](std::uint8_t id, const std::uint8_t* data,
                                                           std::uint16_t size) {
        if (size > 0 && data[0] == 'F') throw Exception("bad");
        report(id, data, size);
    };
    handlers.Error = [error = handlers.Error](std::uint32_t code) {
        error(code);
        throw Exception("bad");
    };
    ASSERT_TRUE(Controller->Claim(*Box, handlers));
    Feed({4, 'F'});
    Os->FailStarts(kErrorGenFailure);
    Os->Complete({});
    ASSERT_TRUE(Main->PumpUntil([&] { return !failing.Errors.empty(); }));
    Os->FailStarts(0);
    ASSERT_TRUE(Main->PumpUntil([&] { return Os->ReaderIdle(); }));
    Feed({4, 'G'});
    EXPECT_THAT(failing.Reports, ElementsAre(TReport{4, {'G'}}));
}

TEST_F(Device, AHandlerMayGiveBackItsOwnDeviceWithoutWaitingForItsReader) {
    THidReadHandlers returner;
    returner.Report = [this](std::uint8_t, const std::uint8_t*, std::uint16_t) { Controller->Return(*Box); };
    ASSERT_TRUE(Controller->Claim(*Box, returner));
    Os->Complete({4, 'H'});
    ASSERT_TRUE(Main->WaitForCall());
    Main->Pump();
    EXPECT_FALSE(Box->Claimed());
    EXPECT_FALSE(Box->Reading());

    // Unplugged while its report waits, the returned device is destroyed inside its own
    // reader's handler.
    ASSERT_TRUE(Controller->Claim(*Box, returner));
    ASSERT_TRUE(Box->Reading());
    Os->Complete({4, 'I'});
    ASSERT_TRUE(Main->WaitForCall());
    Box->MarkUnplugged();
    Main->Pump();
    EXPECT_THAT(Listed(), IsEmpty());
    Box = nullptr;
}

// --- opening on demand and feature reports ---

TEST_F(HidFixture, FeatureReportsNeedAClaimOrAnEvent) {
    PlugBoxes({1});
    const std::uint8_t report[2] = {6, 'A'};
    std::vector<bool> inArrival;
    HookPlugEvents();
    Events.AlsoOnArrival = [&](THidDevice& device) { inArrival.push_back(device.WriteFeatureReport(report, 2)); };
    Notice();
    EXPECT_THAT(inArrival, ElementsAre(true));

    THidDevice* box = &Listed(0);
    ASSERT_EQ(Os->Counter("opens"), 2) << "identification, then the write inside the event";
    Controller->Return(*box);  // closes the handle the event opened
    const int opens = Os->Counter("opens");
    EXPECT_FALSE(box->WriteFeatureReport(report, 2)) << "unclaimed, outside an event";
    EXPECT_EQ(Os->Counter("opens"), opens) << "without touching the driver";

    ASSERT_EQ(Controller->ClaimFree({}), box);
    EXPECT_TRUE(box->WriteFeatureReport(report, 2));
    EXPECT_THAT(Os->Features(), ElementsAre(ElementsAre(6, 'A'), ElementsAre(6, 'A')));
    Os->FeatureRefused = true;
    TThreadErrors::Set(0);
    EXPECT_FALSE(box->WriteFeatureReport(report, 2));
    EXPECT_EQ(TThreadErrors().LastError(), kErrorGenFailure) << "the reason is left for the caller";
    Controller->Return(*box);
}

// A feature report that fails is sent again through a fresh handle only when the failure says
// the handle is dead; any other failure is the box's answer to that very report.
struct FeatureFailureCase {
    const char* Name;
    friend void PrintTo(const FeatureFailureCase& row, std::ostream* os) { *os << row.Name; }
    std::uint32_t Code;  // why the first try fails
    std::size_t Tries;   // reports the driver was handed
    bool Taken;          // the box took the report in the end
    std::uint32_t Reconnections;
};

class FeatureFailure : public HidFixture, public ::testing::WithParamInterface<FeatureFailureCase> {};

TEST_P(FeatureFailure, IsTriedAgainOnlyForADeadHandle) {
    const FeatureFailureCase& c = GetParam();
    PlugBoxes({1});
    Notice();
    THidDevice* const box = Controller->ClaimFree({});
    ASSERT_NE(box, nullptr);
    Os->RefusedFeatures = {0};
    Os->RefusalCode = c.Code;
    const std::uint8_t report[2] = {6, '1'};
    EXPECT_EQ(box->WriteFeatureReport(report, 2), c.Taken);
    if (!c.Taken) {
        EXPECT_EQ(TThreadErrors().LastError(), c.Code) << "the reason is left for the caller";
    }
    EXPECT_EQ(Os->FeatureAttempts().size(), c.Tries);
    EXPECT_EQ(Os->Features().size(), c.Taken ? 1u : 0u);
    EXPECT_EQ(box->Reconnections(), c.Reconnections);
    Controller->Return(*box);
}

INSTANTIATE_TEST_SUITE_P(Codes, FeatureFailure,
                         ::testing::Values(FeatureFailureCase{"Refused", kErrorGenFailure, 1, false, 0},
                                           FeatureFailureCase{"TimedOut", 121, 1, false, 0},
                                           FeatureFailureCase{"IncorrectFunction", 1, 1, false, 0},
                                           FeatureFailureCase{"AccessDenied", kErrorAccessDenied, 1, false, 0},
                                           FeatureFailureCase{"DeviceNotConnected", kErrorDeviceNotConnected, 2, true,
                                                              1},
                                           FeatureFailureCase{"DeviceRemoved", 55, 2, true, 1}),
                         CaseName());

// The box pulled and put back before a scan saw it: the handle the report went to is dead.
TEST_F(HidFixture, AFeatureReportToAReconnectedBoxGoesOutOnceThroughAFreshHandle) {
    PlugBoxes({1});
    Notice();
    THidDevice* const box = Controller->ClaimFree({});
    ASSERT_NE(box, nullptr);
    const std::uint8_t report[2] = {6, '1'};
    ASSERT_TRUE(box->WriteFeatureReport(report, 2));
    Os->Replug(1);
    EXPECT_TRUE(box->WriteFeatureReport(report, 2));
    EXPECT_EQ(Os->Features().size(), 2u);
    EXPECT_EQ(box->Reconnections(), 1u);
    Controller->Return(*box);
}

TEST_F(HidFixture, ADeviceWithoutReadWriteAccessIsListedButNeverWrites) {
    Os->Plug({1, BoxPath("1"), false});
    Notice();
    THidDevice* const box = Controller->ClaimFree({});
    ASSERT_NE(box, nullptr);
    const std::uint8_t report[2] = {6, 'A'};
    EXPECT_FALSE(box->WriteFeatureReport(report, 2));
    EXPECT_THAT(Os->Features(), IsEmpty());
    Controller->Return(*box);
}

TEST_F(HidFixture, ThePreparsedDataIsFetchedOnceAndFreedWithTheDevice) {
    PlugBoxes({1});
    Notice();
    THidDevice* const box = Controller->ClaimFree({});
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->ReadCapabilities().InputReportByteLength, 9);
    EXPECT_EQ(box->ReadCapabilities().InputReportByteLength, 9);
    EXPECT_EQ(Os->Counter("parsed"), 1);
    EXPECT_EQ(Os->OpenHandles(), 0) << "the handle opened for it is closed again";
    Controller->Return(*box);
}

struct WaitCase {
    std::string Name;
    friend void PrintTo(const WaitCase& row, std::ostream* os) { *os << row.Name; }
    std::int32_t Value;
    std::int32_t Result;
};

class ReadRetryWait : public HidFixture, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(ReadRetryWait, AcceptsTenToTenThousand) {
    PlugBoxes({1});
    Notice();
    Listed(0).SetReadRetryWait(GetParam().Value);
    EXPECT_EQ(Listed(0).ReadRetryWait(), GetParam().Result);
}

INSTANTIATE_TEST_SUITE_P(Values, ReadRetryWait,
                         ::testing::Values(WaitCase{"Nine", 9, 1000}, WaitCase{"Ten", 10, 10},
                                           WaitCase{"TenThousand", 10000, 10000},
                                           WaitCase{"TenThousandOne", 10001, 1000}),
                         CaseName{});

}  // namespace
