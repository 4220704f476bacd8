// The HID layer's costs under Wine, against boxes emulated in this process:
//  - one scan with one box among 200 emulated HID interfaces of other vendors, as a ratio to
//    the system's listing of the same interfaces alone (target: at most 1.10; only the box
//    is opened),
//  - a claimed box's reader waits while no report comes (it waits for its report or its
//    stop, so none should end while the box is idle),
//  - the CPU time of the process while a claimed box idles.
// Run: scripts/wine-run --prefix <build>/wineprefix <build>/bench/win/hid_bench.exe [IDLE_SECONDS]
// (default 60), after `boxsim install` in that prefix.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Emulator.h"
#include "LoadAverage.h"
#include "box/BoxProtocol.h"
#include "box/win32/TWindowsErrors.h"
#include "common/win32/TickCount64.h"
#include "hid/HidDeviceController.h"
#include "hid/win32/WinHidOs.h"
#include "hid/win32/WinMainThread.h"

namespace {

constexpr int OtherDevices = 200;
constexpr int Scans = 51;
constexpr double TargetScanRatio = 1.10;

// The real adapter, counting the reader's alertable waits.
class CountingOs : public IHidOs {
public:
    explicit CountingOs(std::shared_ptr<IHidOs> os) : os_(std::move(os)) {}
    std::atomic<long> waits{0};

    bool Available() const override { return os_->Available(); }
    void EnumerateInterfaces(const std::function<void(const THidInterface&)>& found) override {
        os_->EnumerateInterfaces(found);
    }
    THidHandle Open(const std::string& path, THidAccess access) override { return os_->Open(path, access); }
    void Close(THidHandle handle) override { os_->Close(handle); }
    bool GetAttributes(THidHandle handle, THidAttributes& attributes) override {
        return os_->GetAttributes(handle, attributes);
    }
    bool GetPreparsedData(THidHandle handle, THidParsedData& data) override {
        return os_->GetPreparsedData(handle, data);
    }
    void FreePreparsedData(THidParsedData data) override { os_->FreePreparsedData(data); }
    THidCaps GetCaps(THidParsedData data) override { return os_->GetCaps(data); }
    bool SetFeature(THidHandle handle, const std::uint8_t* report, std::uint32_t length) override {
        return os_->SetFeature(handle, report, length);
    }
    std::unique_ptr<IHidOverlappedRead> NewRead(std::uint32_t length) override {
        return std::make_unique<CountingRead>(os_->NewRead(length), waits);
    }
    bool StartWatching(IHidWatchWindow& window) override { return os_->StartWatching(window); }
    void StopWatching() override { os_->StopWatching(); }

private:
    class CountingRead : public IHidOverlappedRead {
    public:
        CountingRead(std::unique_ptr<IHidOverlappedRead> read, std::atomic<long>& waits)
            : read_(std::move(read)), waits_(waits) {}
        std::uint8_t* Buffer() override { return read_->Buffer(); }
        std::uint32_t Length() const override { return read_->Length(); }
        bool Begin(THidHandle handle) override { return read_->Begin(handle); }
        bool WaitSlice(std::int32_t ms) override {
            ++waits_;
            return read_->WaitSlice(ms);
        }
        bool WaitForCompletionOrStop(std::int32_t ms) override {
            ++waits_;
            return read_->WaitForCompletionOrStop(ms);
        }
        void Stop() override { read_->Stop(); }
        bool Result(THidHandle handle, std::uint32_t& count) override { return read_->Result(handle, count); }
        bool Cancel(THidHandle handle) override { return read_->Cancel(handle); }
        bool InFlight() const override { return read_->InFlight(); }

    private:
        std::unique_ptr<IHidOverlappedRead> read_;
        std::atomic<long>& waits_;
    };
    std::shared_ptr<IHidOs> os_;
};

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ticks = [](FILETIME t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

void PumpFor(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
    Emulator emulator("bench" + std::to_string(GetCurrentProcessId()));
    for (int i = 0; i < OtherDevices; ++i) {
        char command[64];
        std::snprintf(command, sizeof command, "plug other%d %04X %04X", i, 0x1000 + i, i);
        const std::string reply = emulator.Execute(command);
        if (reply.rfind("ok", 0) != 0) {
            std::fprintf(stderr, "%s: %s\n", command, reply.c_str());
            return 1;
        }
    }
    emulator.Execute("plug box");

    auto os = std::make_shared<CountingOs>(std::make_shared<TWinHidOs>());
    auto main = std::make_shared<TWinMainThread>();
    THidDeviceController controller(THidPorts{os, main, std::make_shared<TWindowsErrors>()}, kBoxVendor, kBoxProduct);

    // Each scan beside a bare listing of the same interfaces through the system's SetupAPI:
    // the floor that no scan can go below. The two take turns in going first, and each scan is
    // set against its own listing, so that the machine's drift over the run cancels out.
    std::vector<double> times, listings, ratios;
    int listed = 0;
    const auto timed = [](auto&& work) {
        LARGE_INTEGER start, stop;
        QueryPerformanceCounter(&start);
        work();
        QueryPerformanceCounter(&stop);
        return Milliseconds(start, stop);
    };
    for (int i = 0; i < Scans; ++i) {
        const auto scanOnce = [&] { return timed([&] { controller.Scan(); }); };
        const auto listOnce = [&] {
            listed = 0;
            return timed([&] { os->EnumerateInterfaces([&](const THidInterface&) { ++listed; }); });
        };
        double scan, listing;
        if (i % 2 == 0) {
            scan = scanOnce();
            listing = listOnce();
        } else {
            listing = listOnce();
            scan = scanOnce();
        }
        times.push_back(scan);
        listings.push_back(listing);
        ratios.push_back(scan / listing);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    int otherOpens = 0;
    for (int i = 0; i < OtherDevices; ++i) otherOpens += emulator.Status("other" + std::to_string(i)).opens;
    const double scan = median(times);
    const double listing = median(listings);
    const double ratio = median(ratios);
    std::printf("scan, 1 box among %d other HID interfaces: median %.2f ms, min %.2f ms, max %.2f ms (%d scans)\n",
                OtherDevices, scan, *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), Scans);
    std::printf("  the system's listing of the same %d interfaces alone: median %.2f ms\n", listed, listing);
    std::printf("  ratio of each scan to its own listing: median %.2f (target at most %.2f: %s; %s)\n", ratio,
                TargetScanRatio, ratio <= TargetScanRatio ? "met" : "MISSED", LoadAverage().c_str());
    std::printf("  opens: box %d (one per scan), other devices %d\n", emulator.Status("box").opens, otherOpens);

    THidReadHandlers sink;
    sink.Report = [](std::uint8_t, const std::uint8_t*, std::uint16_t) {};
    THidDevice* const box = controller.ClaimFree(sink);
    if (box == nullptr) {
        std::fprintf(stderr, "no box to claim\n");
        return 1;
    }
    PumpFor(1000);  // the reader starts and opens its handle

    const long wakeStart = os->waits;
    const double cpuStart = ProcessCpuMs();
    PumpFor(static_cast<DWORD>(idleSeconds) * 1000);
    const double cpu = ProcessCpuMs() - cpuStart;
    const long wakes = os->waits - wakeStart;
    std::printf("idle claimed box over %d s: %ld reader wake-ups (%.1f a second)\n", idleSeconds, wakes,
                static_cast<double>(wakes) / idleSeconds);
    std::printf("  process CPU %.0f ms (%.3f %% of one core), emulator included\n", cpu,
                100.0 * cpu / (idleSeconds * 1000.0));
    controller.Return(*box);
    return 0;
}
