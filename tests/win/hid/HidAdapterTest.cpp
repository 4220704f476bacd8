// The Windows HID adapter against the system itself, with no emulated box.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "WaitUntil.h"
#include "box/win32/TWindowsErrors.h"
#include "common/win32/WindowsError.h"
#include "hid/HidDeviceController.h"
#include "hid/win32/WinHidOs.h"
#include "hid/win32/WinMainThread.h"

namespace {

// Wine's own HID interface, present in every prefix.
constexpr const char* kWineHid = "vid_845e&pid_0001";

// Only ASCII letters change, whatever the locale, so "VID_0C70" becomes "vid_0c70" and other bytes
// stay as they are. Windows paths may differ in case alone, so both sides of a comparison go
// through here, or the literal is already in lower case.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// A null module means the running program itself. The string is built from the returned length, so
// a failed call, which returns 0, gives an empty path.
std::string ModulePath(HMODULE module) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return std::string(path, length);
}

// Cuts before the last backslash, so "C:\t\a.exe" gives "C:\t" and callers add their own
// separator.
std::string ExeDirectory() {
    const std::string exe = ModulePath(nullptr);
    return exe.substr(0, exe.find_last_of('\\'));
}

struct TRecorder {
    std::vector<std::string> Arrived;
};

// Os and Main are shared with the controllers under test, so a test can ask the very objects its
// controller works with.
class HidAdapter : public ::testing::Test {
protected:
    std::shared_ptr<TWinHidOs> Os = std::make_shared<TWinHidOs>();
    std::shared_ptr<TWinMainThread> Main = std::make_shared<TWinMainThread>();
    TRecorder Events;

    std::unique_ptr<THidDeviceController> NewController(std::uint16_t vendor, std::uint16_t product) {
        auto controller = std::make_unique<THidDeviceController>(
            THidPorts{Os, Main, std::make_shared<TWindowsErrors>()}, vendor, product);
        // The handler captures the fixture, so a controller must not outlive the test; each one
        // here is a local of the test body. Paths are stored in lower case to match those of
        // InterfacePaths().
        controller->SetArrivalHandler([this](THidDevice& device) { Events.Arrived.push_back(Lower(device.Path())); });
        return controller;
    }
    // Asks the adapter directly, without a controller or its filter, which gives the filter test
    // an independent list to check arrivals against.
    std::vector<std::string> InterfacePaths() {
        std::vector<std::string> paths;
        Os->EnumerateInterfaces([&](const THidInterface& hid) { paths.push_back(Lower(hid.Path)); });
        return paths;
    }
};

TEST_F(HidAdapter, LoadsTheLibrariesFromTheSystemDirectoryOnly) {
    ASSERT_TRUE(Os->Available());
    const HMODULE hid = Os->HidLibrary().Module();
    EXPECT_EQ(Lower(ModulePath(hid)), Lower(SystemLibraryPath("HID.dll")));
    EXPECT_EQ(GetProcAddress(hid, "PlantedMarker"), nullptr);

    const std::string decoy = ExeDirectory() + "\\hid.dll";
    // Without the decoy in place, the check that it was not loaded would pass and prove nothing.
    ASSERT_NE(GetFileAttributesA(decoy.c_str()), INVALID_FILE_ATTRIBUTES) << "the decoy sits beside the program";
    // The full path matters: the bare name "hid.dll" would find the system's module, which is
    // loaded at this point.
    EXPECT_EQ(GetModuleHandleA(decoy.c_str()), nullptr) << "the decoy was never loaded";
}

TEST_F(HidAdapter, ListsWinesOwnHidInterfaceWithItsDeviceNode) {
    const std::vector<std::string> paths = InterfacePaths();
    EXPECT_TRUE(std::any_of(paths.begin(), paths.end(),
                            [](const std::string& path) { return path.find(kWineHid) != std::string::npos; }))
        << "interfaces found: " << paths.size();
}

TEST_F(HidAdapter, FilterAcceptsEveryOpenableInterfaceOrOnlyTheBox) {
    const std::vector<std::string> present = InterfacePaths();
    {
        // The inner scope ends this controller before the second one is made, so the arrivals
        // recorded after the clear come from the second alone.
        auto all = NewController(0, 0);
        all->Scan();
        for (const std::string& path : Events.Arrived)
            EXPECT_NE(std::find(present.begin(), present.end(), path), present.end()) << path;
        // The loop above passes on an empty list, so this makes sure that something did arrive.
        EXPECT_TRUE(std::any_of(Events.Arrived.begin(), Events.Arrived.end(), [](const std::string& path) {
            return path.find(kWineHid) != std::string::npos;
        })) << "Wine's own interface opens and identifies";
        for (std::size_t i = 0; i < all->Count(); ++i) EXPECT_NE(all->Device(i).Attributes().VendorID, 0);
    }
    Events.Arrived.clear();
    auto box = NewController(0x0C70, 0x0000);
    box->Scan();
    // With no box attached the list is empty and the loop passes; the test only demands that
    // nothing else gets through.
    for (const std::string& path : Events.Arrived) EXPECT_NE(path.find("vid_0c70&pid_0000"), std::string::npos) << path;
}

TEST_F(HidAdapter, WatchWindowRunsThePostedFirstScanAndFollowsTheRules) {
    auto controller = NewController(0x0C70, 0x0000);
    controller->StartWatching();
    const HWND window = Os->WatchWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(controller->Scans(), 0u) << "the first scan waits for the message loop";

    EXPECT_TRUE(PumpUntil([&] { return controller->Scans() == 1; }));
    // SendMessageA returns only after the window procedure has handled the message, so the results
    // can be checked at once with no pumping. Answering 1 lets the session end.
    EXPECT_EQ(SendMessageA(window, WM_QUERYENDSESSION, 0, 0), 1);
    SendMessageA(window, WM_DEVICECHANGE, 0x8000, 0);  // DBT_DEVICEARRIVAL alone scans nothing
    EXPECT_EQ(controller->Scans(), 1u);
    SendMessageA(window, WM_DEVICECHANGE, 7, 0);  // DBT_DEVNODES_CHANGED scans
    EXPECT_EQ(controller->Scans(), 2u);

    controller.reset();
    EXPECT_FALSE(IsWindow(window)) << "the watch window goes with the controller";
}

TEST_F(HidAdapter, WorkerCallsRunOnTheMainThreadWhileItWaits) {
    const DWORD mainThread = GetCurrentThreadId();
    std::vector<DWORD> ranOn;
    std::atomic<bool> done{false};
    bool ran = false;
    // The worker writes ran without a lock; the test reads it only after join(), which orders the
    // two.
    std::thread worker([&] {
        ran = Main->Run([&] { ranOn.push_back(GetCurrentThreadId()); });
        Main->Run([&] { ranOn.push_back(GetCurrentThreadId()); });
        done = true;
        Main->Wake();
    });
    // The main thread has to dispatch here before it joins. Going straight to join() would block
    // the very thread that the worker's calls are to run on. The worker sets done before Wake(),
    // so the condition already holds when the wait looks again.
    Main->WaitDispatching([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_THAT(ranOn, ::testing::ElementsAre(mainThread, mainThread));

    Main->Close();
    // Starts as true, so a false can only come from what Run returned. Had the late call run, its
    // 0 would have made ranOn three entries long instead of two.
    std::atomic<bool> afterClose{true};
    std::thread late([&] { afterClose = Main->Run([&] { ranOn.push_back(0); }); });
    PumpUntil([&] { return !afterClose; });
    late.join();
    EXPECT_FALSE(afterClose) << "nothing runs once the main thread is closed";
    EXPECT_EQ(ranOn.size(), 2u);
}

TEST_F(HidAdapter, ACallThatRaisesDoesNotCrossTheDispatch) {
    // Starts as true so that the false below must be Run's answer to the exception. If the
    // exception came out of Run on the worker, it would leave the thread function and terminate
    // the whole program.
    bool result = true;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = Main->Run([] { throw std::runtime_error("handler failed"); });
        done = true;
        Main->Wake();
    });
    Main->WaitDispatching([&] { return done.load(); });
    worker.join();
    EXPECT_FALSE(result);
}

// Without all its libraries and entry points the system's HID support is not there, and it
// says which one was missing and why; the decoy beside the program lacks all but one export.
TEST(HidLoad, SaysWhichLibraryOrEntryPointIsMissing) {
    struct TLoadCase {
        std::string SetupApi, Hid, Failure;
    };
    const std::string decoy = ExeDirectory() + "\\hid.dll";
    const std::string missing = ExeDirectory() + "\\missing.dll";
    // The first row gets past loading, since the decoy is a real library, and fails at the entry
    // point lookup. The other two fail at loading, once for each library, and the text must carry
    // the full path that was tried.
    const TLoadCase cases[] = {
        {SystemLibraryPath("SetupApi.dll"), decoy,
         FailedCallText("GetProcAddress(HidD_GetAttributes)", ERROR_PROC_NOT_FOUND)},
        {missing, SystemLibraryPath("HID.dll"), FailedCallText("LoadLibraryExA(" + missing + ")", ERROR_MOD_NOT_FOUND)},
        {SystemLibraryPath("SetupApi.dll"), missing,
         FailedCallText("LoadLibraryExA(" + missing + ")", ERROR_MOD_NOT_FOUND)},
    };
    for (const TLoadCase& row : cases) {
        // Each object lives for one pass of the loop, so by the module check after it the decoy's
        // owner is already gone.
        const TWinHidOs os(row.SetupApi, row.Hid);
        EXPECT_FALSE(os.Available());
        EXPECT_EQ(os.LoadFailure(), row.Failure);
    }
    EXPECT_EQ(GetModuleHandleA(decoy.c_str()), nullptr) << "the decoy is let go again";

    // Loading with the default libraries must still work in the same process after the failed
    // attempts above.
    const TWinHidOs system;
    EXPECT_TRUE(system.Available());
    EXPECT_EQ(system.LoadFailure(), "");
}

}  // namespace
