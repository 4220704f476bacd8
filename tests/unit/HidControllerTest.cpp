// The controller: scans and their diff, claims and returns, the filter, the watch window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doubles/CaseName.h"
#include "doubles/HidFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Drives the controller against a fake system on which the tests plug boxes, make calls fail and
// count open handles. A notice leads to a scan, which compares the interfaces present with the
// known devices by path and raises removals, then arrivals, into the event log. Claimed devices
// outlive their unplugging until they are returned, so the scan tests and the claim tests share
// that rule. The claim tests follow a device through reading, return and the controller's
// destruction. The filter table needs no controller and calls the matching function directly.
class ControllerScan : public HidFixture {
protected:
    // The handlers hang on the controller object, so a test that builds its own controller has to
    // hook them again.
    void SetUp() override { HookPlugEvents(); }
};

// The third interface has another vendor and product, so its absence from the list shows the
// filter at work. Boxes 30 and 10 are plugged in falling order to show that the list is not sorted
// by number.
TEST_F(ControllerScan, FirstScanComesFromThePostedNoticeAndRaisesArrivalsInEnumerationOrder) {
    PlugBoxes({30, 10});
    Os->Plug({99, "\\\\?\\hid#vid_046d&pid_c52b#kbd#{4d1e55b2-f16f-11cf-88cb-001111000030}"});
    Controller = NewController(0x0C70, 0);
    // Must come before the posted notice is delivered, or the arrivals of the first scan would go
    // unlogged.
    HookPlugEvents();
    Controller->StartWatching();
    EXPECT_THAT(Events.Log, IsEmpty()) << "nothing is scanned inside StartWatching";
    EXPECT_EQ(Controller->Scans(), 0u);

    Os->DeliverPosted();
    EXPECT_THAT(Events.Log, ElementsAre("arrival 30", "arrival 10"));
    EXPECT_THAT(Listed(), ElementsAre("30", "10"));
    EXPECT_EQ(Controller->Scans(), 1u);
    EXPECT_EQ(Os->OpenHandles(), 0) << "a listed device holds no handle";
}

// Identity is what counts here, hence the pointers: whoever holds a THidDevice from an earlier
// scan relies on that object staying in the list. The handle count also covers the objects that
// the second scan made and threw away.
TEST_F(ControllerScan, UnchangedSetDiscardsTheNewObjectsAndRaisesNothing) {
    PlugBoxes({1, 2});
    Notice();
    const THidDevice* const first = &Listed(0);
    const THidDevice* const second = &Listed(1);
    Events.Log.clear();

    Notice();
    EXPECT_THAT(Events.Log, IsEmpty());
    EXPECT_EQ(&Listed(0), first) << "the known objects stay";
    EXPECT_EQ(&Listed(1), second);
    EXPECT_EQ(Os->OpenHandles(), 0);
}

// The known list is 1, 2, 3. Going through it from the end finds 3 gone, then 1; box 4 is reported
// only after both.
TEST_F(ControllerScan, RemovalsComeNewestFirstThenArrivals) {
    PlugBoxes({1, 2, 3});
    Notice();
    Events.Log.clear();
    Os->Unplug(1);
    Os->Unplug(3);
    PlugBoxes({4});

    Notice();
    EXPECT_THAT(Events.Log, ElementsAre("removal 3", "removal 1", "arrival 4"));
    EXPECT_THAT(Listed(), ElementsAre("2", "4")) << "unclaimed vanished devices are destroyed";
}

// Some systems (Wine's SetupAPI) number the device nodes of each listing afresh: the path is
// what tells interfaces apart, and a gone box's path turning up again is a new arrival.
TEST_F(ControllerScan, DevicesAreKnownByTheirInterfacePath) {
    PlugBoxes({1, 2});
    Notice();
    const THidDevice* const second = &Listed(1);
    Events.Log.clear();
    Os->Unplug(1);

    Notice();
    EXPECT_THAT(Events.Log, ElementsAre("removal 1"));
    ASSERT_EQ(Controller->Count(), 1u);
    EXPECT_EQ(&Listed(0), second) << "box2 keeps its object: no removal, no arrival";

    PlugBoxes({1});
    Events.Log.clear();
    Notice();
    EXPECT_THAT(Events.Log, ElementsAre("arrival 1")) << "a replugged box is a new arrival";
}

// A failed listing is not told apart from an empty one. The unclaimed device is destroyed, so its
// pointer is no longer valid after such a scan.
TEST_F(ControllerScan, FailedInterfaceListCountsAsEverythingGone) {
    PlugBoxes({1});
    Notice();
    Events.Log.clear();
    Os->ListFails = true;
    Notice();
    EXPECT_THAT(Events.Log, ElementsAre("removal 1"));
    EXPECT_THAT(Listed(), IsEmpty());
}

// The claimant still holds the pointer, so the controller may not destroy the device by itself. It
// repeats the removal at each scan instead: two notices, two removals, and the device stays listed
// as unplugged.
TEST_F(ControllerScan, ClaimedUnpluggedDeviceIsRemovedAgainOnEveryScanUntilReturned) {
    PlugBoxes({1, 2});
    Notice();
    THidDevice* const box = Controller->ClaimFree({});
    ASSERT_NE(box, nullptr);
    Events.Log.clear();

    Os->Unplug(1);
    Notice();
    Notice();
    EXPECT_THAT(Events.Log, ElementsAre("removal 1", "removal 1"));
    EXPECT_THAT(Listed(), ElementsAre("1", "2"));
    EXPECT_FALSE(box->Plugged());

    // The device is returned from inside its own removal event, so the scan that raises the event
    // has to cope with losing it there.
    Events.AlsoOnRemoval = [&](THidDevice& device) { Controller->Return(device); };
    Events.Log.clear();
    Notice();
    EXPECT_THAT(Events.Log, ElementsAre("removal 1"));
    EXPECT_THAT(Listed(), ElementsAre("2")) << "returning an unplugged device destroys it";
    Events.Log.clear();
    Notice();
    EXPECT_THAT(Events.Log, IsEmpty());
}

// A handler that waits lets the next notice in while the scan runs. The notice may tell of a
// box that came after the scan listed the interfaces: it is not lost, and not nested either.
TEST_F(ControllerScan, NoticesDuringAScanMakeOneMoreScanOnceItEnds) {
    PlugBoxes({1, 2});
    int listings = 0;
    Os->AfterListing = [&] {
        // Only the first listing adds a box and a notice. Without this stop each scan would ask
        // for another and the test would not end.
        if (++listings > 1) return;
        PlugBoxes({3});  // too late for this listing
        Notice();
    };
    Events.AlsoOnArrival = [&](THidDevice&) {
        const int before = listings;
        EXPECT_TRUE(Controller->Scanning());
        Notice();
        EXPECT_EQ(listings, before) << "no scan inside the scan";
    };
    Controller->StartWatching();
    Os->DeliverPosted();

    // Three notices during the first scan make one more; box 3's arrival there makes a third,
    // which finds nothing new.
    EXPECT_EQ(listings, 3);
    EXPECT_EQ(Controller->Scans(), 3u);
    EXPECT_THAT(Events.Log, ElementsAre("arrival 1", "arrival 2", "arrival 3"));
    EXPECT_FALSE(Controller->Scanning());
}

TEST_F(ControllerScan, OtherNoticesAndMessagesScanNothing) {
    PlugBoxes({3});
    EXPECT_EQ(Controller->WatchWindowProc(kWmDeviceChange, kDbtDeviceArrival, 0), 0);
    EXPECT_THAT(Events.Log, IsEmpty());
    // Windows reads a 0 in answer to this message as a refusal to end the session, so it must not
    // share the 0 that the other messages get.
    EXPECT_EQ(Controller->WatchWindowProc(kWmQueryEndSession, 0, 0), 1) << "log-off and shut-down go ahead";
    EXPECT_EQ(Controller->WatchWindowProc(0x0400, 0, 0), 0);
    EXPECT_THAT(Listed(), IsEmpty());
    EXPECT_EQ(Controller->Scans(), 0u);
}

// A device may open unclaimed only while an event for it runs, also one that ends in an
// exception: once the handle the event opened is closed, none opens again.
TEST_F(ControllerScan, AnExceptionInAHandlerLeavesTheControllerUsable) {
    PlugBoxes({1});
    const std::uint8_t report[2] = {6, 'A'};
    Events.AlsoOnArrival = [&](THidDevice& device) {
        // Nobody has claimed the device; the write works because its arrival event is running.
        EXPECT_TRUE(device.WriteFeatureReport(report, 2));
        throw Exception("handler failed");
    };
    // The exception reaches the caller, yet the scanning mark must be taken back. If it stayed,
    // later notices would only be noted for a scan that never ends.
    EXPECT_THROW(Notice(), Exception);
    EXPECT_FALSE(Controller->Scanning());
    ASSERT_EQ(Controller->Count(), 1u);
    // Closes the handle that the handler's write opened, though the device was never claimed. The
    // next write therefore has to open one anew, and that is what must fail.
    Controller->Return(Listed(0));
    EXPECT_FALSE(Listed(0).WriteFeatureReport(report, 2)) << "the event is over";
    EXPECT_EQ(Os->Features().size(), 1u);
    // Box 2's arrival would throw again if the handler stayed.
    Events.AlsoOnArrival = {};
    PlugBoxes({2});
    Notice();
    EXPECT_THAT(Listed(), ElementsAre("1", "2"));
}

// In the plugged entries the third value says whether opening for reading and writing works, the
// fourth whether any opening works, and the fifth, where given, whether the device can be
// identified. "closed" fails at opening and "anonymous" at identification; "shared" opens, but
// without full access.
TEST_F(ControllerScan, InterfacesThatCannotBeOpenedOrIdentifiedAreSkippedUntilTheyCan) {
    Os->Plug({1, BoxPath("closed"), false, false});
    Os->Plug({2, BoxPath("anonymous"), true, true, false});
    Os->Plug({3, BoxPath("shared"), false, true});
    Notice();
    EXPECT_THAT(Listed(), ElementsAre("shared")) << "a no-access handle is enough to be listed";
    EXPECT_FALSE(Listed(0).FullAccess());
    EXPECT_EQ(Os->OpenHandles(), 0);

    // Only "closed" is changed, so "anonymous" is skipped again and "shared", already known,
    // raises nothing. A skipped interface is tried afresh at each scan.
    Os->Present[0].Opens = true;
    Os->Present[0].ReadWrite = true;
    Events.Log.clear();
    Notice();
    EXPECT_THAT(Events.Log, ElementsAre("arrival closed"));
}

// Scan is also called directly, since without a watch no notice would come to show that scanning
// does nothing.
TEST_F(ControllerScan, InertWithoutHidSupport) {
    Os->Supported = false;
    PlugBoxes({1});
    Controller->StartWatching();
    EXPECT_EQ(Os->WatchTarget, nullptr);
    Controller->Scan();
    EXPECT_THAT(Listed(), IsEmpty());
    EXPECT_EQ(Controller->ClaimFree({}), nullptr);
}

// --- claims ---

struct ClaimCase {
    std::string Name;
    friend void PrintTo(const ClaimCase& row, std::ostream* os) { *os << row.Name; }
    // At least 2, because the test returns the second device in the list.
    int Devices;
};

class ControllerClaim : public HidFixture, public ::testing::WithParamInterface<ClaimCase> {};

// With three devices the claims give list places 0, 1 and 2, then null. Claiming a device that is
// already claimed is refused and leaves the claim as it was.
TEST_P(ControllerClaim, HandsOutTheOldestFreeDeviceFirstThenNone) {
    for (int i = 1; i <= GetParam().Devices; ++i) PlugBoxes({static_cast<std::uint32_t>(i)});
    Notice();
    for (int i = 0; i < GetParam().Devices; ++i) {
        THidDevice* const device = Controller->ClaimFree({});
        EXPECT_EQ(device, &Listed(static_cast<std::size_t>(i)));
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(device->Claimed());
        EXPECT_FALSE(Controller->Claim(*device, {})) << "claimed already";
    }
    EXPECT_EQ(Controller->ClaimFree({}), nullptr);

    // Every other device is still claimed, so the next free one can only be this one.
    Controller->Return(Listed(1));
    EXPECT_EQ(Controller->ClaimFree({}), &Listed(1)) << "a returned plugged device is claimable again";
}

INSTANTIATE_TEST_SUITE_P(Devices, ControllerClaim, ::testing::Values(ClaimCase{"Two", 2}, ClaimCase{"Three", 3}),
                         CaseName{});

TEST_F(HidFixture, ReturnClosesHandlesAndKeepsAPluggedDeviceListed) {
    PlugBoxes({1});
    Notice();
    THidDevice* const box = Controller->ClaimFree(Events.Handlers());
    ASSERT_NE(box, nullptr);
    const std::uint8_t report[2] = {6, 'A'};
    ASSERT_TRUE(box->WriteFeatureReport(report, 2));
    // The handle count depends on how far the reader has got; wait until it is idle before
    // counting.
    ASSERT_TRUE(Main->PumpUntil([&] { return Os->ReaderIdle(); }));
    EXPECT_EQ(Os->OpenHandles(), 2) << "the write handle stays open for the next write, the read handle for the reader";

    // Has to end the waiting read as well as close both handles, or LiveReads would not fall to 0.
    Controller->Return(*box);
    EXPECT_EQ(Os->OpenHandles(), 0);
    EXPECT_EQ(Os->LiveReads(), 0);
    EXPECT_FALSE(box->Claimed());
    EXPECT_FALSE(box->WriteFeatureReport(report, 2)) << "a returned device opens nothing";
    EXPECT_THAT(Listed(), ElementsAre("1"));
}

// One device is claimed with its reader waiting and the other is free, so the destructor meets
// both states. The claimant has not returned its device, and its pointer is dead afterwards.
TEST_F(HidFixture, ControllerDestructionStopsTheReadersOfClaimedDevicesAndClosesEverything) {
    PlugBoxes({1, 2});
    Notice();
    ASSERT_NE(Controller->ClaimFree(Events.Handlers()), nullptr);
    ASSERT_TRUE(Main->PumpUntil([&] { return Os->ReaderIdle(); }));

    Controller.reset();
    EXPECT_EQ(Os->LiveReads(), 0);
    EXPECT_EQ(Os->OpenHandles(), 0);
    EXPECT_EQ(Os->WatchTarget, nullptr);
}

// A device takes the wait when it is first listed. Box 1 keeps its object through the second scan
// and with it the default; only box 2 gets the 20. Set the wait before the first scan if it is to
// reach all devices.
TEST_F(HidFixture, TheReadRetryWaitReachesTheDevicesListedAfterIt) {
    PlugBoxes({1});
    Notice();
    Controller->SetReadRetryWait(20);
    PlugBoxes({2});
    Notice();
    EXPECT_EQ(Listed(0).ReadRetryWait(), THidDevice::kDefaultReadRetryWait);
    EXPECT_EQ(Listed(1).ReadRetryWait(), 20);
}

// --- the filter ---

struct FilterCase {
    std::string Name;
    friend void PrintTo(const FilterCase& row, std::ostream* os) { *os << row.Name; }
    std::string Path;
    // Vendor and Product are matched as numbers, except that 0 for both switches the filter off.
    std::uint16_t Vendor;
    std::uint16_t Product;
    bool Accepted;
};

class VendorProductFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(VendorProductFilter, Decides) {
    const FilterCase& row = GetParam();
    EXPECT_EQ(MatchesVendorProduct(row.Path, row.Vendor, row.Product), row.Accepted);
}

// The numbers stand in the path as four hex digits, matched in either case: 0x00EF finds
// "pid_00EF". Product 0 beside a vendor is a real value, so 0x0C70 with 0 accepts pid_0000 and
// refuses pid_0001. With both at 0 the path is not looked at, and even "anything" passes.
INSTANTIATE_TEST_SUITE_P(
    Paths, VendorProductFilter,
    ::testing::Values(FilterCase{"LowerCase", "\\\\?\\hid#vid_0c70&pid_0000#1#{g}", 0x0C70, 0, true},
                      FilterCase{"Capitals", "\\\\?\\HID#VID_0C70&PID_0000#1#{G}", 0x0C70, 0, true},
                      FilterCase{"OtherProduct", "\\\\?\\hid#vid_0c70&pid_0001#1#{g}", 0x0C70, 0, false},
                      FilterCase{"OtherVendor", "\\\\?\\hid#vid_845e&pid_0001#1#{g}", 0x0C70, 0, false},
                      FilterCase{"ZeroVendorIsNoWildcard", "\\\\?\\hid#vid_0c70&pid_0000#1#{g}", 0, 0x0000 + 1, false},
                      FilterCase{"HexDigitsInCapitals", "\\\\?\\hid#vid_ABCD&pid_00EF#1#{g}", 0xABCD, 0x00EF, true},
                      FilterCase{"BothZeroAcceptsAll", "\\\\?\\hid#vid_845e&pid_0001#1#{g}", 0, 0, true},
                      FilterCase{"BothZeroAcceptsEvenOddPaths", "anything", 0, 0, true}),
    CaseName{});

}  // namespace
