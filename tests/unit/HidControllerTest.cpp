// The controller: scans and their diff, claims and returns, the filter, the watch window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doubles/CaseName.h"
#include "doubles/HidFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class ControllerScan : public HidFixture {
protected:
    void SetUp() override { HookPlugEvents(); }
};

TEST_F(ControllerScan, FirstScanComesFromThePostedNoticeAndRaisesArrivalsInEnumerationOrder) {
    PlugBoxes({30, 10});
    Os->Plug({99, "\\\\?\\hid#vid_046d&pid_c52b#kbd#{4d1e55b2-f16f-11cf-88cb-001111000030}"});
    Controller->FVendorFilter = 0x0C70;
    Controller->StartWatching();
    EXPECT_THAT(Events.Log, IsEmpty()) << "nothing is scanned inside StartWatching";

    Os->DeliverPosted();
    EXPECT_THAT(Events.Log, ElementsAre("arrival 30", "arrival 10", "change"));
    EXPECT_THAT(Listed(), ElementsAre("30", "10"));
    EXPECT_EQ(Os->OpenHandles(), 0) << "a listed device holds no handle";
}

TEST_F(ControllerScan, FirstScanWithoutDevicesStillReportsAChange) {
    Controller->StartWatching();
    Os->DeliverPosted();
    EXPECT_THAT(Events.Log, ElementsAre("change"));
}

TEST_F(ControllerScan, UnchangedSetDiscardsTheNewObjectsAndRaisesNothing) {
    PlugBoxes({1, 2});
    Notice();
    const std::vector<THidDevice*> before = Controller->DeviceList();
    Events.Log.clear();

    Notice();
    EXPECT_THAT(Events.Log, IsEmpty());
    EXPECT_EQ(Controller->DeviceList(), before) << "the known objects stay";
    EXPECT_EQ(Os->OpenHandles(), 0);
}

TEST_F(ControllerScan, RemovalsComeNewestFirstThenArrivalsThenOneChange) {
    PlugBoxes({1, 2, 3});
    Notice();
    Events.Log.clear();
    Os->Unplug(1);
    Os->Unplug(3);
    PlugBoxes({4});

    Notice();
    EXPECT_THAT(Events.Log, ElementsAre("removal 3", "removal 1", "arrival 4", "change"));
    EXPECT_THAT(Listed(), ElementsAre("2", "4")) << "unclaimed vanished devices are destroyed";
}

// Some systems (Wine's SetupAPI) number the device nodes of each listing afresh, so a
// device's number changes and a gone device's number turns up on another one.
TEST_F(ControllerScan, DevicesAreKnownByTheirInterfacePathWhateverNumberTheListingGivesThem) {
    PlugBoxes({1, 2});
    Notice();
    THidDevice* const second = Controller->DeviceList()[1];
    Events.Log.clear();
    Os->Unplug(1);
    Os->Present[0].DevInst = 1;  // box2, renumbered into the gone box's place

    Notice();
    EXPECT_THAT(Events.Log, ElementsAre("removal 1", "change"));
    ASSERT_EQ(Controller->DeviceList().size(), 1u);
    EXPECT_EQ(Controller->DeviceList()[0], second) << "box2 keeps its object: no removal, no arrival";
}

TEST_F(ControllerScan, FailedInterfaceListCountsAsEverythingGone) {
    PlugBoxes({1});
    Notice();
    Events.Log.clear();
    Os->ListFails = true;
    Notice();
    EXPECT_THAT(Events.Log, ElementsAre("removal 1", "change"));
    EXPECT_THAT(Listed(), IsEmpty());
}

TEST_F(ControllerScan, ClaimedUnpluggedDeviceIsRemovedAgainOnEveryScanUntilReturned) {
    Controller->SetOnDeviceUnplug(THidPlugEvent(&Events, &THidRecorder::Unplug));
    PlugBoxes({1});
    Notice();
    THidDevice* box = nullptr;
    ASSERT_TRUE(Controller->ClaimDevice(box));
    Events.Log.clear();

    Os->Unplug(1);
    Notice();
    Notice();
    EXPECT_THAT(Events.Log, ElementsAre("unplug 1", "removal 1", "change", "removal 1", "change"))
        << "the unplug handler runs once, the removal every time";
    EXPECT_THAT(Listed(), ElementsAre("1"));

    Events.AlsoOnRemoval = [&](THidDevice* device) { Controller->ReturnDevice(device); };
    Events.Log.clear();
    Notice();
    EXPECT_THAT(Events.Log, ElementsAre("removal 1", "change"));
    EXPECT_THAT(Listed(), IsEmpty()) << "returning an unplugged device destroys it";
    Events.Log.clear();
    Notice();
    EXPECT_THAT(Events.Log, IsEmpty());
}

TEST_F(ControllerScan, ReplugGivesANewObjectAndANewArrival) {
    PlugBoxes({1});
    Notice();
    Os->Unplug(1);
    Notice();
    PlugBoxes({1});
    Events.Log.clear();
    Notice();
    EXPECT_THAT(Events.Log, ElementsAre("arrival 1", "change"));
}

// A handler that waits lets the next notice in while the scan runs. The notice may tell of a
// box that came after the scan listed the interfaces: it is not lost, and not nested either.
TEST_F(ControllerScan, NoticesDuringAScanMakeOneMoreScanOnceItEnds) {
    PlugBoxes({1, 2});
    int listings = 0;
    Os->AfterListing = [&] {
        if (++listings > 1) return;
        PlugBoxes({3});  // too late for this listing
        Notice();
    };
    Events.AlsoOnArrival = [&](THidDevice*) {
        const int before = listings;
        Notice();
        EXPECT_EQ(listings, before) << "no scan inside the scan";
    };
    Controller->StartWatching();
    Os->DeliverPosted();

    // Three notices during the first scan make one more; box 3's arrival there makes a third,
    // which finds nothing new. Only the posted first scan reports a change without one.
    EXPECT_EQ(listings, 3);
    EXPECT_THAT(Events.Log, ElementsAre("arrival 1", "arrival 2", "change", "arrival 3", "change"));
    EXPECT_EQ(Controller->FLastChangeParam, 0);
    EXPECT_FALSE(Controller->FScanning);
}

TEST_F(ControllerScan, OtherNoticesAndMessagesScanNothing) {
    PlugBoxes({3});
    EXPECT_EQ(Controller->WatchWindowProc(kWmDeviceChange, kDbtDeviceArrival, 0), 0);
    EXPECT_THAT(Events.Log, IsEmpty());
    EXPECT_EQ(Controller->WatchWindowProc(kWmQueryEndSession, 0, 0), 1) << "log-off and shut-down go ahead";
    EXPECT_EQ(Controller->WatchWindowProc(0x0400, 0, 0), 0);
    EXPECT_THAT(Listed(), IsEmpty());
}

TEST_F(ControllerScan, AnExceptionInAHandlerLeavesTheControllerUsable) {
    PlugBoxes({1});
    Events.AlsoOnArrival = [](THidDevice*) { throw Exception("handler failed"); };
    EXPECT_THROW(Notice(), Exception);
    EXPECT_FALSE(Controller->FScanning);
    ASSERT_EQ(Controller->DeviceList().size(), 1u);
    EXPECT_FALSE(Controller->DeviceList()[0]->FInEvent);
}

TEST_F(ControllerScan, InterfacesThatCannotBeOpenedOrIdentifiedAreSkippedUntilTheyCan) {
    Os->Plug({1, BoxPath("closed"), false, false});
    Os->Plug({2, BoxPath("anonymous"), true, true, false});
    Os->Plug({3, BoxPath("shared"), false, true});
    Notice();
    EXPECT_THAT(Listed(), ElementsAre("3")) << "a no-access handle is enough to be listed";
    EXPECT_FALSE(Controller->DeviceList()[0]->FullAccess());
    EXPECT_EQ(Os->OpenHandles(), 0);

    Os->Present[0].Opens = true;
    Os->Present[0].ReadWrite = true;
    Events.Log.clear();
    Notice();
    EXPECT_THAT(Events.Log, ElementsAre("arrival 1", "change"));
}

TEST_F(ControllerScan, InertWithoutHidSupport) {
    Os->Supported = false;
    PlugBoxes({1});
    Controller->StartWatching();
    EXPECT_EQ(Os->WatchTarget, nullptr);
    Controller->FLastChangeParam = kFirstScanParam;
    Controller->DeviceChange();
    EXPECT_THAT(Listed(), IsEmpty());
    THidDevice* box = nullptr;
    EXPECT_FALSE(Controller->ClaimDevice(box));
}

// --- claims ---

struct ClaimCase {
    std::string Name;
    int Devices;
};

class ControllerClaim : public HidFixture, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(ControllerClaim, HandsOutTheOldestFreeDeviceFirstThenNone) {
    for (int i = 1; i <= GetParam().Devices; ++i) PlugBoxes({static_cast<std::uint32_t>(i)});
    Notice();
    std::vector<THidDevice*> claimed;
    for (int i = 0; i < GetParam().Devices; ++i) {
        THidDevice* device = nullptr;
        ASSERT_TRUE(Controller->ClaimDevice(device));
        EXPECT_EQ(device, Controller->DeviceList()[i]);
        EXPECT_TRUE(device->Claimed());
        claimed.push_back(device);
    }
    THidDevice* none = claimed[0];
    EXPECT_FALSE(Controller->ClaimDevice(none));
    EXPECT_EQ(none, nullptr);

    Controller->ReturnDevice(claimed[1]);
    THidDevice* again = nullptr;
    ASSERT_TRUE(Controller->ClaimDevice(again));
    EXPECT_EQ(again, Controller->DeviceList()[1]) << "a returned plugged device is claimable again";
    for (THidDevice* device : Controller->DeviceList()) {
        THidDevice* handle = device;
        Controller->ReturnDevice(handle);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ControllerClaim,
                         ::testing::Values(ClaimCase{"Two", 2}, ClaimCase{"Three", 3}), CaseName{});

TEST_F(HidFixture, ClaimDeviceAtOutsideTheListFailsWithAListIndexError) {
    THidDevice* device = nullptr;
    EXPECT_THROW(Controller->ClaimDeviceAt(device, 0), std::out_of_range);
}

TEST_F(HidFixture, ReturnDeviceClosesHandlesAndKeepsAPluggedDeviceListed) {
    PlugBoxes({1});
    Notice();
    THidDevice* box = nullptr;
    ASSERT_TRUE(Controller->ClaimDevice(box));
    const std::uint8_t report[2] = {6, 'A'};
    ASSERT_TRUE(box->WriteFeatureReport(report, 2));
    EXPECT_EQ(Os->OpenHandles(), 1) << "the write handle stays open for the next write";
    THidDevice* const kept = box;

    Controller->ReturnDevice(box);
    EXPECT_EQ(box, nullptr);
    EXPECT_EQ(Os->OpenHandles(), 0);
    EXPECT_FALSE(kept->Claimed());
    EXPECT_THAT(Listed(), ElementsAre("1"));

    THidDevice* none = nullptr;
    Controller->ReturnDevice(none);  // nothing to do
}

TEST_F(HidFixture, ReturningAnUnpluggedDeviceLaterDestroysItAndItsEntry) {
    PlugBoxes({1, 2});
    Notice();
    THidDevice* box = nullptr;
    ASSERT_TRUE(Controller->ClaimDevice(box));
    Os->Unplug(1);
    Notice();
    EXPECT_THAT(Listed(), ElementsAre("1", "2"));
    Controller->ReturnDevice(box);
    EXPECT_THAT(Listed(), ElementsAre("2"));
}

// --- destruction of a device and of the controller ---

TEST_F(HidFixture, DestroyingAPluggedListedDevicePutsAFreshReplacementInItsPlace) {
    PlugBoxes({1, 2, 3});
    Notice();
    Controller->SetOnDeviceDataError(THidDataErrorEvent(&Events, &THidRecorder::Error));
    THidDevice* box = Controller->DeviceList()[1];
    box->SetDataHandler(DataHandler());
    box->FUnplugHandler = THidPlugEvent(&Events, &THidRecorder::Unplug);
    box->FErrorHandler = {};
    box->SetReadWaitTime(50);

    delete box;
    ASSERT_THAT(Listed(), ElementsAre("1", "2", "3"));
    const THidDevice* replacement = Controller->DeviceList()[1];
    EXPECT_FALSE(replacement->Claimed());
    EXPECT_TRUE(replacement->DataHandler().SameFunction(DataHandler()));
    EXPECT_TRUE(replacement->FUnplugHandler.SameFunction(THidPlugEvent(&Events, &THidRecorder::Unplug)));
    EXPECT_TRUE(replacement->FErrorHandler.SameFunction(Controller->OnDeviceDataError()))
        << "the error handler is the controller's current one";
    EXPECT_EQ(replacement->ReadWaitTime(), 50);
}

TEST_F(HidFixture, AReplacementThatCannotBeMadeLeavesTheListWithoutAnEntry) {
    PlugBoxes({1, 2});
    Notice();
    Os->Present[0].Opens = false;  // gone before the next scan noticed
    EXPECT_NO_THROW(delete Controller->DeviceList()[0]);
    EXPECT_THAT(Listed(), ElementsAre("2"));
}

TEST_F(HidFixture, ControllerDestructionUnplugsClaimedDevicesAndLeavesThemToTheirClaimer) {
    PlugBoxes({1, 2});
    Controller->SetOnDeviceUnplug(THidPlugEvent(&Events, &THidRecorder::Unplug));
    Notice();
    THidDevice* box = nullptr;
    ASSERT_TRUE(Controller->ClaimDevice(box));
    box->SetDataHandler(DataHandler());
    ASSERT_TRUE(box->Reading());

    Controller.reset();
    EXPECT_THAT(Events.Log, ElementsAre("unplug 1"));
    EXPECT_FALSE(box->Plugged());
    EXPECT_EQ(box->FOwnerController, nullptr);

    THidDeviceController::ReturnDevice(box);  // the claimer gives it back after all
    EXPECT_EQ(Os->OpenHandles(), 0);
}

// --- handlers passed on to the devices ---

TEST_F(HidFixture, NewDataHandlerReachesExactlyTheDevicesThatKeptTheOldOne) {
    THidRecorder other;
    Controller->SetOnDeviceData(DataHandler());
    PlugBoxes({1, 2, 3});
    Notice();
    Controller->DeviceList()[1]->SetDataHandler(THidDataEvent(&Events, &THidRecorder::OtherData));

    // The same function bound to another object counts as no change.
    Controller->SetOnDeviceData(THidDataEvent(&other, &THidRecorder::Data));
    EXPECT_TRUE(Controller->DeviceList()[0]->DataHandler().SameFunction(DataHandler()));

    Controller->SetOnDeviceData({});
    EXPECT_FALSE(Controller->DeviceList()[0]->DataHandler());
    EXPECT_TRUE(Controller->DeviceList()[1]->DataHandler().SameFunction(THidDataEvent(&Events, &THidRecorder::OtherData)));
    EXPECT_FALSE(Controller->DeviceList()[2]->DataHandler());
}

TEST_F(HidFixture, NewErrorAndUnplugHandlersAndWaitTimeReachTheDevicesThatKeptTheOldOnes) {
    PlugBoxes({1, 2});
    Notice();
    THidDevice* first = Controller->DeviceList()[0];
    THidDevice* second = Controller->DeviceList()[1];
    second->FUnplugHandler = THidPlugEvent(&Events, &THidRecorder::Removal);
    second->SetReadWaitTime(500);

    Controller->SetOnDeviceDataError(THidDataErrorEvent(&Events, &THidRecorder::Error));
    Controller->SetOnDeviceUnplug(THidPlugEvent(&Events, &THidRecorder::Unplug));
    Controller->SetDevThreadSleepTime(20);
    EXPECT_TRUE(first->FErrorHandler && second->FErrorHandler);
    EXPECT_TRUE(first->FUnplugHandler.SameFunction(Controller->OnDeviceUnplug()));
    EXPECT_FALSE(second->FUnplugHandler.SameFunction(Controller->OnDeviceUnplug()));
    EXPECT_EQ(first->ReadWaitTime(), 20);
    EXPECT_EQ(second->ReadWaitTime(), 500);

    Controller->SetDevThreadSleepTime(5);  // out of a device's range: the property takes it, devices do not
    EXPECT_EQ(Controller->DevThreadSleepTime(), 5);
    EXPECT_EQ(first->ReadWaitTime(), 20);
}

TEST_F(HidFixture, AssigningTheChangeHandlerScansAtOnce) {
    PlugBoxes({1});
    Controller->OnArrival = THidPlugEvent(&Events, &THidRecorder::Arrival);
    Controller->SetOnDeviceChange(THidNotifyEvent(&Events, &THidRecorder::Change));
    EXPECT_THAT(Events.Log, ElementsAre("arrival 1", "change"));
    Controller->SetOnDeviceChange(THidNotifyEvent(&Events, &THidRecorder::Change));
    EXPECT_THAT(Events.Log, ElementsAre("arrival 1", "change")) << "the same function again does nothing";
}

// --- the filter ---

struct FilterCase {
    std::string Name;
    std::string Path;
    std::uint16_t Vendor;
    std::uint16_t Product;
    bool Accepted;
};

class VendorProductFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(VendorProductFilter, Decides) {
    const FilterCase& row = GetParam();
    EXPECT_EQ(MatchesVendorProduct(row.Path, row.Vendor, row.Product), row.Accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, VendorProductFilter,
    ::testing::Values(
        FilterCase{"LowerCase", "\\\\?\\hid#vid_0c70&pid_0000#1#{g}", 0x0C70, 0, true},
        FilterCase{"Capitals", "\\\\?\\HID#VID_0C70&PID_0000#1#{G}", 0x0C70, 0, true},
        FilterCase{"OtherProduct", "\\\\?\\hid#vid_0c70&pid_0001#1#{g}", 0x0C70, 0, false},
        FilterCase{"OtherVendor", "\\\\?\\hid#vid_845e&pid_0001#1#{g}", 0x0C70, 0, false},
        FilterCase{"ZeroVendorIsNoWildcard", "\\\\?\\hid#vid_0c70&pid_0000#1#{g}", 0, 0x0000 + 1, false},
        FilterCase{"HexDigitsInCapitals", "\\\\?\\hid#vid_ABCD&pid_00EF#1#{g}", 0xABCD, 0x00EF, true},
        FilterCase{"BothZeroAcceptsAll", "\\\\?\\hid#vid_845e&pid_0001#1#{g}", 0, 0, true},
        FilterCase{"BothZeroAcceptsEvenOddPaths", "anything", 0, 0, true}),
    CaseName{});

}  // namespace
