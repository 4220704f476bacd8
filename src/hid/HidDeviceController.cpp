#include "hid/HidDeviceController.h"

#include <algorithm>
#include <cstdio>
#include <utility>

bool MatchesVendorProduct(const std::string& path, std::uint16_t vendor, std::uint16_t product) {
    if (vendor == 0 && product == 0) return true;
    char pattern[20];
    std::snprintf(pattern, sizeof pattern, "vid_%04x&pid_%04x", static_cast<unsigned>(vendor),
                  static_cast<unsigned>(product));
    std::string lower = path;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower.find(pattern) != std::string::npos;
}

THidDeviceController::THidDeviceController(THidPorts ports, std::uint16_t vendor, std::uint16_t product)
    : FPorts(std::move(ports)), FVendor(vendor), FProduct(product) {}

THidDeviceController::~THidDeviceController() {
    FOnArrival = {};
    FOnRemoval = {};
    if (FWatching) FPorts.Os->StopWatching();
    FDevices.clear();
}

void THidDeviceController::StartWatching() {
    if (!HidSupported() || FWatching) return;
    FWatching = FPorts.Os->StartWatching(*this);
}

std::intptr_t THidDeviceController::WatchWindowProc(std::uint32_t message, std::uintptr_t wParam,
                                                    std::intptr_t /*lParam*/) {
    if (message == kWmDeviceChange) {
        if (wParam == kDbtDevNodesChanged) ScanWhenFree();
        return 0;
    }
    if (message == kWmQueryEndSession) return 1;
    return 0;
}

void THidDeviceController::Rescan() {
    if (FWatching) ScanWhenFree();
}

// A notice let in by a handler's wait is not scanned inside the scan, but not dropped either:
// what it tells of may have happened after the running scan listed the interfaces. Any number
// of them make one more scan once this one is over.
void THidDeviceController::ScanWhenFree() {
    if (FScanning) {
        FNoticeDuringScan = true;
        return;
    }
    Scan();
}

bool THidDeviceController::Listed(const THidDevice* device) const {
    return std::any_of(FDevices.begin(), FDevices.end(), [device](const auto& d) { return d.get() == device; });
}

void THidDeviceController::Unlist(const THidDevice* device) {
    std::erase_if(FDevices, [device](const auto& d) { return d.get() == device; });
}

// Handlers may return devices, and a returned device that is gone leaves the list: it is
// looked up again rather than trusted to be there. No device is made while handlers run, so
// an address found in the list is the same device.
void THidDeviceController::RaisePlugEvent(const THidPlugHandler& handler, THidDevice& device) {
    if (!handler) return;
    THidDevice* const raised = &device;
    device.SetInPlugEvent(true);
    try {
        handler(device);
    } catch (...) {
        if (Listed(raised)) raised->SetInPlugEvent(false);
        throw;
    }
    if (Listed(raised)) raised->SetInPlugEvent(false);
}

namespace {
// Clears a flag when a scan ends, also by an exception.
class TFlagGuard {
public:
    explicit TFlagGuard(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagGuard() { FFlag = false; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& FFlag;
};

// An interface is known by its path. Its device node number would do on Windows, but some
// systems (Wine) number the nodes of each listing afresh, so that a device's number changes
// and a gone device's number turns up on another one.
bool SameInterface(const THidDevice& a, const THidDevice& b) { return a.Path() == b.Path(); }
}  // namespace

// Scanning until no notice waits: a close asked for meanwhile waits for all the scans.
void THidDeviceController::Scan() {
    const TFlagGuard scanning(FScanning);
    do {
        FNoticeDuringScan = false;
        std::vector<std::unique_ptr<THidDevice>> found = CollectDevices();
        const auto presentNow = [&found](const THidDevice& listed) {
            return listed.Plugged() && std::any_of(found.begin(), found.end(),
                                                   [&listed](const auto& n) { return SameInterface(*n, listed); });
        };

        // Removal, newest first.
        std::vector<THidDevice*> listed;
        for (const auto& device : FDevices) listed.push_back(device.get());
        for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
            THidDevice* const device = *it;
            if (!Listed(device) || presentNow(*device)) continue;
            device->MarkUnplugged();
            RaisePlugEvent(FOnRemoval, *device);
            if (Listed(device) && !device->Claimed()) Unlist(device);
        }

        // Duplicates: interfaces already listed and plugged keep their old objects.
        std::erase_if(found, [this](const auto& candidate) {
            return std::any_of(FDevices.begin(), FDevices.end(),
                               [&candidate](const auto& d) { return d->Plugged() && SameInterface(*d, *candidate); });
        });

        // A claimed device that was away for a moment when it was claimed, listed again: its
        // reader starts now, or the box would be held and never read.
        for (const auto& device : FDevices)
            if (device->Claimed() && device->Plugged()) device->StartReading();

        // Arrivals, in enumeration order.
        for (auto& candidate : found) {
            THidDevice& device = *candidate;
            FDevices.push_back(std::move(candidate));
            RaisePlugEvent(FOnArrival, device);
        }
        ++FScans;
    } while (FNoticeDuringScan);
}

std::vector<std::unique_ptr<THidDevice>> THidDeviceController::CollectDevices() {
    std::vector<std::unique_ptr<THidDevice>> found;
    if (!HidSupported()) return found;
    FPorts.Os->EnumerateInterfaces([&](const THidInterface& hid) {
        if (!MatchesVendorProduct(hid.Path, FVendor, FProduct)) return;
        try {
            auto device = std::make_unique<THidDevice>(FPorts, hid.Path);
            device->SetReadRetryWait(FReadRetryWait);
            found.push_back(std::move(device));
        } catch (const std::exception&) {
            // Cannot be opened or identified now; the next scan tries again.
        }
    });
    return found;
}

bool THidDeviceController::Claim(THidDevice& device, THidReadHandlers handlers) {
    if (device.Claimed()) return false;
    device.Claim(std::move(handlers));
    return true;
}

THidDevice* THidDeviceController::ClaimFree(THidReadHandlers handlers) {
    for (const auto& device : FDevices)
        if (Claim(*device, handlers)) return device.get();
    return nullptr;
}

void THidDeviceController::Return(THidDevice& device) {
    device.Release();
    if (!device.Plugged()) Unlist(&device);
}
