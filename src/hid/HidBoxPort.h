#pragma once
// The box port over the HID layer: a controller filtered to the box's vendor and product,
// holding the first free box it lists, and the next free one when the held box goes.
#include <memory>

#include "box/BoxPort.h"
#include "hid/HidDeviceController.h"

class THidBoxPort : public IBoxPort {
public:
    // Without ports.Os no box is ever seen.
    explicit THidBoxPort(THidPorts ports);
    ~THidBoxPort() override;
    THidBoxPort(const THidBoxPort&) = delete;
    THidBoxPort& operator=(const THidBoxPort&) = delete;

    void Open(IBoxEvents& events) override;
    void Close() override;
    void AfterResume() override;
    bool Held() const override { return FHeld != nullptr; }
    bool Readable() const override { return FHeld != nullptr && FHeld->Readable(); }
    bool SendReport(const std::uint8_t* report, std::uint32_t length) override;
    std::uint32_t Reconnections() const override { return FHeld == nullptr ? 0 : FHeld->Reconnections(); }
    bool Busy() const override { return FReturning || (FController && FController->Scanning()); }

    // The boxes listed, none before Open or after Close, and the held one.
    const THidDeviceController* Boxes() const { return FController.get(); }
    const THidDevice* HeldBox() const { return FHeld; }

private:
    void Arrival();
    void Removal(const THidDevice& device);
    bool ClaimFree();
    void ReturnHeld();

    const THidPorts FPorts;
    IBoxEvents* FEvents = nullptr;
    std::unique_ptr<THidDeviceController> FController;
    THidDevice* FHeld = nullptr;
    bool FReturning = false;  // the held box's reader is being stopped
};
