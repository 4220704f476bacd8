#pragma once
// Owns one THidDevice for each present HID interface that passes the vendor/product filter,
// follows plugging and unplugging through the system's device-change notices, and lets a
// client claim a device and give it back. Everything runs on the main thread. A notice that a
// scan's handlers let in while they wait makes one more scan after it, never one inside it.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "hid/HidDevice.h"
#include "hid/HidOs.h"

// The filter: vendor 0 and product 0 accept every interface; otherwise the path must hold
// "vid_VVVV&pid_PPPP" (hex), compared without regard to ASCII letter case.
bool MatchesVendorProduct(const std::string& path, std::uint16_t vendor, std::uint16_t product);

// Told of one device; it may claim or return devices meanwhile.
using THidPlugHandler = std::function<void(THidDevice& device)>;

class THidDeviceController : public IHidWatchWindow {
public:
    // Inert (no scan, no event, no claim) when ports.Os has no HID support.
    THidDeviceController(THidPorts ports, std::uint16_t vendor, std::uint16_t product);
    // Every device goes with it, claimed or not, its reader stopped.
    ~THidDeviceController() override;
    THidDeviceController(const THidDeviceController&) = delete;
    THidDeviceController& operator=(const THidDeviceController&) = delete;

    // Arrival: a device was listed, in enumeration order. Removal: a listed device is gone,
    // newest first; a claimed one stays listed, unplugged, until it is returned, and each
    // scan tells of it again.
    void SetArrivalHandler(THidPlugHandler handler) { FOnArrival = std::move(handler); }
    void SetRemovalHandler(THidPlugHandler handler) { FOnRemoval = std::move(handler); }
    // The read retry wait of every device listed from now on.
    void SetReadRetryWait(std::int32_t ms) { FReadRetryWait = ms; }

    // Makes the watch window, which posts the first scan to the message loop.
    void StartWatching();
    // Lists the interfaces and tells what came and went since the last scan.
    void Scan();
    // Scans as a device-change notice does: at once, or after the scan that runs further
    // down the stack. Nothing while not watching.
    void Rescan();
    // A scan is running further down the stack, its handlers in between.
    bool Scanning() const { return FScanning; }
    // How many scans have ended.
    std::uint32_t Scans() const { return FScans; }

    // Claims the oldest free device; nullptr when every one is claimed.
    THidDevice* ClaimFree(THidReadHandlers handlers);
    // False when the device is claimed already.
    bool Claim(THidDevice& device, THidReadHandlers handlers);
    // Gives back a claimed device: its reader stops, its handles close, and one that is gone
    // leaves the list (the reference is dangling then).
    void Return(THidDevice& device);

    bool HidSupported() const { return FPorts.Os && FPorts.Os->Available(); }
    std::size_t Count() const { return FDevices.size(); }
    // The listed devices, oldest first.
    THidDevice& Device(std::size_t index) const { return *FDevices.at(index); }

    std::intptr_t WatchWindowProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

private:
    std::vector<std::unique_ptr<THidDevice>> CollectDevices();
    bool Listed(const THidDevice* device) const;
    void Unlist(const THidDevice* device);
    void RaisePlugEvent(const THidPlugHandler& handler, THidDevice& device);
    void ScanWhenFree();

    const THidPorts FPorts;
    const std::uint16_t FVendor;
    const std::uint16_t FProduct;
    THidPlugHandler FOnArrival;
    THidPlugHandler FOnRemoval;
    std::int32_t FReadRetryWait = THidDevice::kDefaultReadRetryWait;
    std::vector<std::unique_ptr<THidDevice>> FDevices;  // oldest first
    bool FWatching = false;
    bool FScanning = false;
    bool FNoticeDuringScan = false;
    std::uint32_t FScans = 0;
};
