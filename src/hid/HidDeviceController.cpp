#include "hid/HidDeviceController.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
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

namespace {
// Clears a flag when a scan or an event handler ends, also by an exception.
class TFlagGuard {
public:
    explicit TFlagGuard(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagGuard() { FFlag = false; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& FFlag;
};
}  // namespace

THidDeviceController::THidDeviceController(THidPorts ports) : FPorts(std::move(ports)) {}

THidDeviceController::~THidDeviceController() {
    FOnDeviceChange = {};
    FOnDeviceUnplug = {};
    OnEnumerate = {};
    if (FWatching) FPorts.Os->StopWatching();
    std::vector<THidDevice*> devices;
    devices.swap(FDeviceList);
    for (THidDevice* device : devices) {
        device->FOwnerController = nullptr;
        if (device->Claimed())
            device->MarkUnplugged();  // its claimer still holds it and returns it
        else
            delete device;
    }
}

void THidDeviceController::StartWatching() {
    if (!HidSupported() || FWatching) return;
    FWatching = FPorts.Os->StartWatching(*this);
}

std::intptr_t THidDeviceController::WatchWindowProc(std::uint32_t message, std::uintptr_t wParam,
                                                    std::intptr_t lParam) {
    if (message == kWmDeviceChange) {
        if (wParam != kDbtDevNodesChanged) return 0;
        const auto param = static_cast<std::int32_t>(lParam);
        if (FScanning) {
            // Let in by a handler's wait. It is not scanned inside the scan, but not dropped
            // either: what it tells of may have happened after the running scan listed the
            // interfaces. Any number of them make one more scan once this one is over.
            FNoticeDuringScan = param;
            return 0;
        }
        // Scanning until no notice waits: a close asked for meanwhile waits for all the scans.
        const TFlagGuard scanning(FScanning);
        FNoticeDuringScan.reset();
        FLastChangeParam = param;
        DeviceChange();
        while (FNoticeDuringScan) {
            FLastChangeParam = *std::exchange(FNoticeDuringScan, std::nullopt);
            DeviceChange();
        }
        return 0;
    }
    if (message == kWmQueryEndSession) return 1;
    return 0;
}

std::ptrdiff_t THidDeviceController::IndexOf(const THidDevice* device) const {
    const auto it = std::find(FDeviceList.begin(), FDeviceList.end(), device);
    return it == FDeviceList.end() ? -1 : it - FDeviceList.begin();
}

std::ptrdiff_t THidDeviceController::IndexOfSerial(std::uint64_t serial) const {
    const auto it = std::find_if(FDeviceList.begin(), FDeviceList.end(),
                                 [serial](const THidDevice* d) { return d->FSerial == serial; });
    return it == FDeviceList.end() ? -1 : it - FDeviceList.begin();
}

void THidDeviceController::RaisePlugEvent(const THidPlugEvent& handler, THidDevice* device) {
    const std::uint64_t serial = device->FSerial;
    device->FInEvent = true;
    try {
        Raise(handler, device);
    } catch (...) {
        if (IndexOfSerial(serial) >= 0) device->FInEvent = false;
        throw;
    }
    if (IndexOfSerial(serial) >= 0) device->FInEvent = false;
}

namespace {
// An interface is known by its path. Its device node number would do on Windows, but some
// systems (Wine) number the nodes of each listing afresh, so that a device's number changes
// and a gone device's number turns up on another one.
bool SameInterface(const THidDevice& a, const THidDevice& b) {
    return a.PnPData()->FInterfacePath == b.PnPData()->FInterfacePath;
}
}  // namespace

void THidDeviceController::DeviceChange() {
    bool changed = FLastChangeParam == kFirstScanParam;
    // Objects not yet listed: their destruction leaves the list alone.
    std::vector<std::unique_ptr<THidDevice>> found = CollectDevices();
    const auto presentNow = [&found](const THidDevice* listed) {
        return listed->Plugged() && std::any_of(found.begin(), found.end(), [listed](const auto& n) {
                   return SameInterface(*n, *listed);
               });
    };

    // Removal, newest first. Handlers may return or destroy devices, so each one is looked up
    // again by its serial rather than trusted to stay where it was.
    std::vector<std::uint64_t> serials;
    for (const THidDevice* device : FDeviceList) serials.push_back(device->FSerial);
    for (auto serial = serials.rbegin(); serial != serials.rend(); ++serial) {
        const std::ptrdiff_t index = IndexOfSerial(*serial);
        if (index < 0 || presentNow(FDeviceList[index])) continue;
        THidDevice* const device = FDeviceList[index];
        changed = true;
        device->MarkUnplugged();
        if (IndexOfSerial(*serial) < 0) continue;
        RaisePlugEvent(OnRemoval, device);
        if (IndexOfSerial(*serial) >= 0 && !device->Claimed()) delete device;  // takes its entry with it
    }

    // Duplicates: interfaces already listed and plugged keep their old objects.
    for (auto& candidate : found) {
        if (std::any_of(FDeviceList.begin(), FDeviceList.end(), [&candidate](const THidDevice* d) {
                return d->Plugged() && SameInterface(*d, *candidate);
            }))
            candidate.reset();
    }

    // A claimed device that was away for a moment when it was claimed, listed again: its
    // reader starts now, or the box would be held and never read.
    for (THidDevice* device : FDeviceList)
        if (device->Claimed() && device->Plugged()) device->StartReadThread();

    // Arrivals, in enumeration order.
    for (auto& candidate : found) {
        if (!candidate) continue;
        THidDevice* const device = candidate.release();
        FDeviceList.push_back(device);
        changed = true;
        RaisePlugEvent(OnArrival, device);
    }

    if (changed) Raise(FOnDeviceChange, this);
}

std::vector<std::unique_ptr<THidDevice>> THidDeviceController::CollectDevices() {
    std::vector<std::unique_ptr<THidDevice>> found;
    if (!HidSupported()) return found;
    FPorts.Os->EnumerateInterfaces([&](const THidInterface& hid) {
        if (!MatchesVendorProduct(hid.Path, FVendorFilter, FProductFilter)) return;
        auto record = std::make_unique<THidPnPInfo>();
        record->FDevInst = hid.DevInst;
        record->FInterfacePath = hid.Path;
        try {
            found.push_back(std::make_unique<THidDevice>(std::move(record), this));
        } catch (const std::exception&) {
            // Cannot be opened or identified now; the next scan tries again.
        }
    });
    return found;
}

bool THidDeviceController::ClaimDeviceAt(THidDevice*& HidDev, std::size_t Idx) {
    if (Idx >= FDeviceList.size()) throw std::out_of_range("List index out of bounds");
    THidDevice* const device = FDeviceList[Idx];
    if (device->Claimed()) return false;
    HidDev = device;
    device->FClaimed = true;
    device->StartReadThread();
    return true;
}

bool THidDeviceController::ClaimDevice(THidDevice*& HidDev) {
    HidDev = nullptr;
    for (std::size_t i = 0; i < FDeviceList.size(); ++i)
        if (ClaimDeviceAt(HidDev, i)) return true;
    return false;
}

void THidDeviceController::ReturnDevice(THidDevice*& HidDev) {
    if (HidDev == nullptr) return;
    THidDevice* const device = std::exchange(HidDev, nullptr);
    device->StopReadThread();
    device->CloseDeviceHandle();
    device->CloseReadHandle();
    if (device->Plugged())
        device->FClaimed = false;
    else
        delete device;
}

void THidDeviceController::SetOnDeviceChange(THidNotifyEvent handler) {
    if (handler.SameFunction(FOnDeviceChange)) return;
    FOnDeviceChange = std::move(handler);
    DeviceChange();
}

void THidDeviceController::SetOnDeviceData(THidDataEvent handler) {
    if (handler.SameFunction(FOnDeviceData)) return;
    // A handler may end up replacing devices in the list: walk a copy.
    const std::vector<THidDevice*> devices = FDeviceList;
    for (THidDevice* device : devices)
        if (device->DataHandler().SameFunction(FOnDeviceData)) device->SetDataHandler(handler);
    FOnDeviceData = std::move(handler);
}

void THidDeviceController::SetOnDeviceDataError(THidDataErrorEvent handler) {
    if (handler.SameFunction(FOnDeviceDataError)) return;
    for (THidDevice* device : FDeviceList)
        if (device->FErrorHandler.SameFunction(FOnDeviceDataError)) device->FErrorHandler = handler;
    FOnDeviceDataError = std::move(handler);
}

void THidDeviceController::SetOnDeviceUnplug(THidPlugEvent handler) {
    if (handler.SameFunction(FOnDeviceUnplug)) return;
    for (THidDevice* device : FDeviceList)
        if (device->FUnplugHandler.SameFunction(FOnDeviceUnplug)) device->FUnplugHandler = handler;
    FOnDeviceUnplug = std::move(handler);
}

void THidDeviceController::SetDevThreadSleepTime(std::int32_t ms) {
    if (ms == FDevThreadSleepTime) return;
    for (THidDevice* device : FDeviceList)
        if (device->ReadWaitTime() == FDevThreadSleepTime) device->SetReadWaitTime(ms);
    FDevThreadSleepTime = ms;
}
