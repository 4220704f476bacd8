#pragma once
// Keeps one THidDevice for each present HID interface that passes the vendor/product filter,
// follows plugging and unplugging through the system's device-change notices, and lets a
// client claim a device and give it back. Everything runs on the main thread. A notice that a
// scan's handlers let in while they wait makes one more scan after it, never one inside it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Events.h"
#include "hid/HidDevice.h"
#include "hid/HidOs.h"

using THidNotifyEvent = TEvent<void(void* Sender)>;

// The filter: vendor 0 and product 0 accept every interface; otherwise the path must hold
// "vid_VVVV&pid_PPPP" (hex), compared without regard to ASCII letter case.
bool MatchesVendorProduct(const std::string& path, std::uint16_t vendor, std::uint16_t product);

class THidDeviceController : public IHidWatchWindow {
public:
    static constexpr const char* kVersion = "1.0.32";

    // Inert (no scan, no event, no claim) when ports.Os has no HID support.
    explicit THidDeviceController(THidPorts ports);
    // Claimed devices live on, detached and unplugged, until their claimers return them.
    ~THidDeviceController() override;
    THidDeviceController(const THidDeviceController&) = delete;
    THidDeviceController& operator=(const THidDeviceController&) = delete;

    void StartWatching();
    void DeviceChange();
    bool ClaimDevice(THidDevice*& HidDev);
    // Raises std::out_of_range when Idx is not a list index.
    bool ClaimDeviceAt(THidDevice*& HidDev, std::size_t Idx);
    // Works on any device, also one whose controller is gone.
    static void ReturnDevice(THidDevice*& HidDev);

    std::intptr_t WatchWindowProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

    // Properties whose assignment reaches the listed devices or scans.
    void SetOnDeviceChange(THidNotifyEvent handler);
    void SetOnDeviceData(THidDataEvent handler);
    void SetOnDeviceDataError(THidDataErrorEvent handler);
    void SetOnDeviceUnplug(THidPlugEvent handler);
    void SetDevThreadSleepTime(std::int32_t ms);
    const THidNotifyEvent& OnDeviceChange() const { return FOnDeviceChange; }
    const THidDataEvent& OnDeviceData() const { return FOnDeviceData; }
    const THidDataErrorEvent& OnDeviceDataError() const { return FOnDeviceDataError; }
    const THidPlugEvent& OnDeviceUnplug() const { return FOnDeviceUnplug; }
    std::int32_t DevThreadSleepTime() const { return FDevThreadSleepTime; }
    static std::string Version() { return kVersion; }

    bool HidSupported() const { return FPorts.Os && FPorts.Os->Available(); }
    const THidPorts& Ports() const { return FPorts; }
    const std::vector<THidDevice*>& DeviceList() const { return FDeviceList; }
    // The list position of a listed device, or -1.
    std::ptrdiff_t IndexOf(const THidDevice* device) const;

    // Plain stored handlers.
    THidPlugEvent OnArrival;
    THidPlugEvent OnRemoval;
    THidEnumerateEvent OnEnumerate;

    bool FScanning = false;
    std::int32_t FLastChangeParam = 0;
    std::uint16_t FVendorFilter = 0;
    std::uint16_t FProductFilter = 0;

private:
    friend class THidDevice;  // a device replaces or deletes its own list entry
    std::vector<std::unique_ptr<THidDevice>> CollectDevices();
    std::ptrdiff_t IndexOfSerial(std::uint64_t serial) const;
    void RaisePlugEvent(const THidPlugEvent& handler, THidDevice* device);
    std::uint64_t NextSerial() { return ++FLastSerial; }

    THidPorts FPorts;
    THidNotifyEvent FOnDeviceChange;
    THidDataEvent FOnDeviceData;
    THidDataErrorEvent FOnDeviceDataError;
    THidPlugEvent FOnDeviceUnplug;
    std::int32_t FDevThreadSleepTime = THidDevice::kDefaultReadWaitTime;
    std::vector<THidDevice*> FDeviceList;  // oldest first
    bool FWatching = false;
    std::uint64_t FLastSerial = 0;
    std::optional<std::int32_t> FNoticeDuringScan;  // the last notice's lParam that came during a scan
};
