// The controller, its devices and their readers, through the Windows adapter, against
// boxes emulated by boxsim in this process.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BoxReading.h"
#include "Emulator.h"
#include "box/BoxProtocol.h"
#include "box/win32/TWindowsErrors.h"
#include "common/win32/TickCount64.h"
#include "hid/HidDeviceController.h"
#include "hid/win32/WinHidOs.h"
#include "hid/win32/WinMainThread.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Changes ASCII letters alone, whatever the locale. Paths from the emulator and from the
// controller both pass through it, so letter case does not decide a comparison.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// One input report as the handler got it, with its id apart from the data and the thread that made
// the call, so that a test can check where handlers run.
struct Received {
    DWORD thread;
    std::uint8_t id;
    std::vector<std::uint8_t> data;
};

// Plays the program's part towards the controller: it notes what it is told and holds at most one
// claimed device. The read handlers keep a pointer to it, so it must stay at its address while a
// device is claimed.
struct Recorder {
    std::vector<std::string> arrived, removed;
    std::vector<Received> reports;
    std::vector<std::uint32_t> errors;
    THidDevice* claimed = nullptr;
    THidDeviceController* controller = nullptr;
    std::string mine;  // what the paths of this test's devices hold: boxes of other tests stay free

    // Claims this test's first box, its reports and read errors recorded here.
    void Arrival(THidDevice& device) {
        arrived.push_back(Lower(device.Path()));
        // While a device is claimed, further arrivals are just noted. An empty mine would match
        // every path, so it has to be set before the first scan.
        if (!claimed && arrived.back().find(mine) != std::string::npos) {
            THidReadHandlers handlers;
            handlers.Report = [this](std::uint8_t id, const std::uint8_t* data, std::uint16_t size) {
                reports.push_back({GetCurrentThreadId(), id, std::vector<std::uint8_t>(data, data + size)});
            };
            handlers.Error = [this](std::uint32_t error) { errors.push_back(error); };
            // A refused claim leaves claimed null, so the next matching arrival is tried.
            if (controller->Claim(device, handlers)) claimed = &device;
        }
    }
    void Removal(THidDevice& device) {
        removed.push_back(Lower(device.Path()));
        // The claimed device goes back inside the removal handler, while the reference is still at
        // hand; for other devices the path is noted and nothing else happens.
        if (&device == claimed) ReturnClaimed();
    }
    void ReturnClaimed() {
        // The pointer is cleared before Return runs, so a second call, such as the fixture's
        // destructor after a test that already returned its box, does nothing.
        if (claimed) controller->Return(*std::exchange(claimed, nullptr));
    }
};

// Joins a real controller, filtering on the box's vendor and product, to an emulator server of
// this test's own. The process id and a counter name the server, for example ctl1234-1, so tests
// running side by side can tell their devices apart. Scans happen when a test asks for them,
// unless it starts the watching.
class BoxsimController : public ::testing::Test {
protected:
    BoxsimController() : emulator("ctl" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++servers)) {
        controller = std::make_unique<THidDeviceController>(
            THidPorts{std::make_shared<TWinHidOs>(), main, std::make_shared<TWindowsErrors>()}, kBoxVendor,
            kBoxProduct);
        // Set before any scan can run, since Arrival claims through the one and matches paths
        // against the other.
        events.controller = controller.get();
        events.mine = Mine();
        controller->SetArrivalHandler([this](THidDevice& device) { events.Arrival(device); });
        controller->SetRemovalHandler([this](THidDevice& device) { events.Removal(device); });
    }
    ~BoxsimController() override {
        // The order matters: the device is returned while its controller exists, and the
        // controller goes while the recorder its handlers point to still lives. Left to the
        // members' own order, the recorder would be destroyed first.
        events.ReturnClaimed();
        controller.reset();
    }

    // What this server's device paths hold, for example "#ctl1234-1&". The closing '&' keeps
    // server 1 from matching the paths of server 10.
    std::string Mine() const {
        std::string text = "#";
        text += Lower(emulator.Server());
        text += '&';
        return text;
    }
    // The reply is "ok " and the device path; dropping three characters leaves the path, lowered
    // to compare with the recorder's.
    std::string Plug(const std::string& arguments) {
        const std::string reply = emulator.Execute("plug " + arguments);
        EXPECT_EQ(reply.rfind("ok ", 0), 0u) << reply;
        return Lower(reply.substr(3));
    }
    // Returns the whole reply, its "ok" included, so the expected texts in the tests begin with
    // "ok" too.
    std::string Ok(const std::string& command) {
        const std::string reply = emulator.Execute(command);
        EXPECT_EQ(reply.rfind("ok", 0), 0u) << command << ": " << reply;
        return reply;
    }
    void Scan() { controller->Scan(); }
    static inline int servers = 0;
    Emulator emulator;
    std::shared_ptr<TWinMainThread> main = std::make_shared<TWinMainThread>();
    std::unique_ptr<THidDeviceController> controller;
    Recorder events;
};

TEST_F(BoxsimController, TheFilterListsOnlyTheBoxAmongOtherDevicesAndOpensNothingElse) {
    const std::string box = Plug("box");
    // The pad shares the box's vendor and the hub its product number, so a filter that compared
    // just one of the two would let a wrong device in.
    for (const char* other : {"mouse 046D C077", "pad 0C70 0001", "keys 1234 0000", "hub 0000 0000"}) Plug(other);
    Scan();
    EXPECT_EQ(std::count(events.arrived.begin(), events.arrived.end(), box), 1);
    // Boxes of tests running at the same time may be listed too, so each path is checked for the
    // ids and not for this server.
    for (const std::string& path : events.arrived) EXPECT_THAT(path, HasSubstr("vid_0c70&pid_0000")) << path;
    for (const char* other : {"mouse", "pad", "keys", "hub"}) {
        EXPECT_THAT(Ok(std::string("status ") + other), HasSubstr("opens 0")) << other;
    }
}

TEST_F(BoxsimController, FeatureReportsArriveAtTheBoxInOrder) {
    Plug("box");
    Scan();
    ASSERT_NE(events.claimed, nullptr);
    for (char c : std::string("ATD0123\r\n")) {
        // A feature report is the id 6 and one character, so this command of nine characters takes
        // nine reports.
        const std::uint8_t report[2] = {6, static_cast<std::uint8_t>(c)};
        EXPECT_TRUE(events.claimed->WriteFeatureReport(report, sizeof report));
    }
    // The log shows the command as a line without its CR LF, while the feature list below shows
    // each report's bytes, 0D and 0A included.
    EXPECT_EQ(Ok("log box"), "ok\nATD0123");
    EXPECT_EQ(Ok("features box"), "ok\n06 41\n06 54\n06 44\n06 30\n06 31\n06 32\n06 33\n06 0D\n06 0A");
}

TEST_F(BoxsimController, InputReportsReachTheDataHandlerOnTheMainThread) {
    struct Case {
        const char* plug;
        std::size_t length;
    };
    int n = 0;
    // The length counts the id byte: 9 leaves eight data bytes for the handler, 16 leaves fifteen.
    for (const Case& c : {Case{"", 9}, Case{"length=16", 16}}) {
        SCOPED_TRACE(c.plug);
        const std::string name = "box" + std::to_string(n++);
        Plug(name + " " + c.plug);
        // Starts the round with empty records. The box of the first round stays plugged in, so
        // mine is narrowed to the new one, for example "#ctl1234-1&box1#".
        events = Recorder{};
        events.controller = controller.get();
        events.mine = Mine();
        events.mine += name;
        events.mine += '#';
        Scan();
        ASSERT_NE(events.claimed, nullptr);
        // A report goes to the handles open when it is said, so the ring has to wait for the
        // reader.
        ASSERT_TRUE(PumpUntil([&] { return IsBeingRead(emulator, name); })) << "the reader reads";
        Ok("ring " + name + " 0123");
        Ok("report " + name + " 03 7F 00 01");
        // ATCID0123 with CR and LF is eleven reports of one character each, and the raw report is
        // the twelfth.
        ASSERT_TRUE(PumpUntil([&] { return events.reports.size() == 12; })) << events.reports.size();
        const std::string text = "ATCID0123\r\n";
        for (std::size_t i = 0; i < events.reports.size(); ++i) {
            const Received& r = events.reports[i];
            EXPECT_EQ(r.thread, GetCurrentThreadId());
            std::vector<std::uint8_t> expected(c.length - 1, 0);
            if (i < text.size()) {
                EXPECT_EQ(r.id, 4);
                expected[0] = static_cast<std::uint8_t>(text[i]);
            } else {
                // The raw report's first byte, 03, is its id; 7F 00 01 are the data and the rest
                // is zero padding.
                EXPECT_EQ(r.id, 3);
                expected[0] = 0x7F;
                expected[2] = 0x01;
            }
            EXPECT_EQ(r.data, expected) << "report " << i;
        }
        // Given back before the next round replaces the recorder, which would lose the pointer to
        // the device.
        events.ReturnClaimed();
    }
}

TEST_F(BoxsimController, PlugAndUnplugRaiseArrivalAndRemoval) {
    controller->StartWatching();
    // With the first scan over before the plug, the box must be found through the watching and not
    // by that scan.
    ASSERT_TRUE(PumpUntil([&] { return controller->Scans() > 0; })) << "the first scan";

    const std::string box = Plug("box");
    ASSERT_TRUE(PumpUntil([&] { return std::count(events.arrived.begin(), events.arrived.end(), box) == 1; }))
        << "plugging raises OnArrival";
    EXPECT_NE(events.claimed, nullptr);
    Ok("unplug box");
    ASSERT_TRUE(PumpUntil([&] { return std::count(events.removed.begin(), events.removed.end(), box) == 1; }))
        << "unplugging raises OnRemoval";
    EXPECT_EQ(events.claimed, nullptr) << "the handler returned the box";

    const std::string again = Plug("box");
    // The path is the same on both plugs and the first arrival is still in the list, so the second
    // one makes two.
    EXPECT_TRUE(PumpUntil([&] { return std::count(events.arrived.begin(), events.arrived.end(), again) == 2; }))
        << "plugging it in again raises OnArrival again";
}

TEST_F(BoxsimController, ADeviceThatRefusesReadWriteOpensIsListedAndTriedButItsWritesFail) {
    const std::string path = Plug("locked locked");
    Scan();
    ASSERT_EQ(std::count(events.arrived.begin(), events.arrived.end(), path), 1) << "listed and identified";
    ASSERT_NE(events.claimed, nullptr);
    EXPECT_FALSE(events.claimed->FullAccess());
    EXPECT_TRUE(events.claimed->Reading()) << "its reader starts: its own open is the test of access";
    const std::uint8_t report[2] = {6, 'A'};
    EXPECT_FALSE(events.claimed->WriteFeatureReport(report, sizeof report));
    // A bare "ok" is an empty list: the refused write left nothing at the device.
    EXPECT_EQ(Ok("features locked"), "ok");
}

// Another program holds the box when it is claimed and lets go later, with no notice of the
// system: the box is claimed through a handle without access, its reader's open fails with
// the sharing violation, and the reader, trying again, reads the box once it is free.
TEST_F(BoxsimController, AHeldBoxIsReadOnceTheOtherProgramLetsGo) {
    const std::string path = Plug("box held");
    Scan();
    ASSERT_EQ(std::count(events.arrived.begin(), events.arrived.end(), path), 1) << "listed and identified";
    ASSERT_NE(events.claimed, nullptr);
    EXPECT_FALSE(events.claimed->FullAccess());
    ASSERT_TRUE(PumpUntil([&] { return !events.errors.empty(); })) << "the reader's open failed";
    // Just the first error is compared, because further tries before the release may add more.
    EXPECT_EQ(events.errors.front(), static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
    Ok("release box");
    ASSERT_TRUE(PumpUntil([&] { return IsBeingRead(emulator, "box"); })) << "the reader tried again";
    Ok("ring box 5");
    ASSERT_TRUE(PumpUntil([&] { return events.reports.size() == 8; })) << events.reports.size();  // ATCID5 CR LF
    const std::uint8_t report[2] = {6, 'A'};
    EXPECT_TRUE(events.claimed->WriteFeatureReport(report, sizeof report));
    EXPECT_EQ(Ok("features box"), "ok\n06 41");
}

TEST_F(BoxsimController, AReaderStopsWhenAskedWhileNoReportComes) {
    Plug("box");
    Scan();
    ASSERT_NE(events.claimed, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return IsBeingRead(emulator, "box"); }));
    // Kept apart because ReturnClaimed sets events.claimed to null, and the device is asked below
    // whether it still reads.
    const THidDevice* const box = events.claimed;
    const ULONGLONG start = GetTickCount64();
    events.ReturnClaimed();
    const ULONGLONG took = GetTickCount64() - start;
    EXPECT_FALSE(box->Reading());
    // The reader waits for its report or its stop; the bound only proves that it does not wait
    // for a report.
    EXPECT_LT(took, 5000u);
    EXPECT_TRUE(events.reports.empty());
}

}  // namespace
