#include "hid/HidBoxPort.h"

#include <utility>

#include "box/BoxProtocol.h"

namespace {
// Raises a flag for the span of a scope, and lowers it again however the scope ends.
class TScopedFlag {
public:
    explicit TScopedFlag(bool& flag) : FFlag(flag), FOuter(std::exchange(flag, true)) {}
    ~TScopedFlag() { FFlag = FOuter; }
    TScopedFlag(const TScopedFlag&) = delete;
    TScopedFlag& operator=(const TScopedFlag&) = delete;

private:
    bool& FFlag;
    const bool FOuter;
};
}  // namespace

THidBoxPort::THidBoxPort(THidPorts ports) : FPorts(std::move(ports)) {}

// A box still held stops reading before anything it reports to goes.
THidBoxPort::~THidBoxPort() { Close(); }

// The first scan is posted: it runs from the message loop.
void THidBoxPort::Open(IBoxEvents& events) {
    FEvents = &events;
    FController = std::make_unique<THidDeviceController>(FPorts, kBoxVendor, kBoxProduct);
    FController->SetArrivalHandler([this](THidDevice&) { Arrival(); });
    FController->SetRemovalHandler([this](THidDevice& device) { Removal(device); });
    FController->StartWatching();
}

// Returned rather than left to the controller, so that its reader has stopped for good
// before anything it could report to is gone. Events raised while it stops find the port
// closed.
void THidBoxPort::Close() {
    FEvents = nullptr;
    ReturnHeld();
    FController.reset();
}

void THidBoxPort::Arrival() {
    if (FEvents == nullptr || FHeld != nullptr) return;
    if (ClaimFree()) FEvents->BoxArrived();
}

// Only the held box's going is news. Another free box, if one is listed, takes its place at
// once.
void THidBoxPort::Removal(const THidDevice& device) {
    if (FEvents == nullptr || &device != FHeld) return;
    ReturnHeld();
    if (FEvents == nullptr) return;  // closed while the reader stopped
    FEvents->BoxGone(ClaimFree());
}

bool THidBoxPort::ClaimFree() {
    if (FController == nullptr) return false;
    THidReadHandlers handlers;
    handlers.Report = [this](std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) {
        if (FEvents != nullptr) FEvents->BoxReport(reportId, data, size);
    };
    handlers.Error = [this](std::uint32_t error) {
        if (FEvents != nullptr) FEvents->BoxReadError(error);
    };
    FHeld = FController->ClaimFree(std::move(handlers));
    return FHeld != nullptr;
}

void THidBoxPort::ReturnHeld() {
    THidDevice* const held = std::exchange(FHeld, nullptr);
    if (held == nullptr || FController == nullptr) return;
    // Stopping the reader waits, and the wait runs what other threads and programs send.
    const TScopedFlag returning(FReturning);
    FController->Return(*held);
}

void THidBoxPort::AfterResume() {
    if (FController == nullptr) return;
    if (FHeld != nullptr) FHeld->TryHandlesAfterResume();
    FController->Rescan();
}

bool THidBoxPort::SendReport(const std::uint8_t* report, std::uint32_t length) {
    return FHeld != nullptr && FHeld->WriteFeatureReport(report, length);
}
