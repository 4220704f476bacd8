#pragma once
// One present HID interface that the controller found and let through its filter. It proves
// at creation that the interface can be opened and identified, opens handles only when it
// may (claimed, or inside an arrival/removal event), writes feature reports, and runs one
// reader thread while it is claimed and has a data handler.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "box/BoxDevice.h"
#include "box/SystemErrors.h"
#include "common/Events.h"
#include "common/Exception.h"
#include "hid/HidOs.h"
#include "hid/MainThread.h"

class THidDevice;
class THidDeviceController;
class THidDeviceReadThread;

using THidDataEvent = TEvent<void(THidDevice* HidDev, std::uint8_t ReportID, const std::uint8_t* Data, std::uint16_t Size)>;
using THidDataErrorEvent = TEvent<void(THidDevice* HidDev, std::uint32_t Error)>;
using THidPlugEvent = TEvent<void(THidDevice* HidDev)>;
using THidEnumerateEvent = TEvent<bool(THidDevice* HidDev, int Idx)>;

class EControllerError : public Exception {
public:
    using Exception::Exception;
};
inline constexpr const char* kDeviceCannotBeOpened = "device cannot be opened";
inline constexpr const char* kDeviceCannotBeIdentified = "device cannot be identified";

// The system services a controller and its devices share. Shared ownership keeps them alive
// for a claimed device that outlives its controller.
struct THidPorts {
    std::shared_ptr<IHidOs> Os;
    std::shared_ptr<IMainThread> MainThread;
    std::shared_ptr<ISystemErrors> Errors;
};

// The plug-and-play record of one interface.
struct THidPnPInfo {
    std::uint32_t FDevInst = 0;
    std::string FInterfacePath;
};

class THidDevice : public IBoxDevice {
public:
    // How long the reader waits before it tries again a read that could not start or failed.
    static constexpr std::int32_t kDefaultReadWaitTime = 1000;

    // Raises EControllerError when the interface cannot be opened or identified.
    THidDevice(std::unique_ptr<THidPnPInfo> record, THidDeviceController* owner);
    // Stops the reader and closes everything. A plugged device that its controller lists is
    // replaced there by a fresh, unclaimed object for the same interface.
    ~THidDevice() override;
    THidDevice(const THidDevice&) = delete;
    THidDevice& operator=(const THidDevice&) = delete;

    bool CanOpen() const { return FPlugged && (FClaimed || FInEvent); }
    bool OpenDeviceHandle();
    void CloseDeviceHandle();
    bool OpenReadHandle();
    void CloseReadHandle();
    THidParsedData GetParsedData();
    THidCaps ReadCapabilities();

    // The reader's side of the read handle. Each holds the read handle's lock, so a close on
    // the main thread never falls between a check of the handle and its use.
    // BeginRead is false when no read could start, with the reason in error. A handle whose
    // read cannot start is opened anew; until a fresh one can be had, the reason stays the dead
    // handle's (the box is not connected), not the open's (its path is gone).
    bool BeginRead(IHidOverlappedRead& read, std::uint32_t& error);
    // The byte count of the completed read. False when the read failed, with the reason in
    // error; a read whose handle this program closed under it counts as 0 bytes.
    bool CompletedReadSize(IHidOverlappedRead& read, std::uint32_t& size, std::uint32_t& error);
    bool CancelPendingRead(IHidOverlappedRead& read);
    // The reader runs and holds an open read handle: what the box answers now is read. While
    // another program holds the box, or it is away, it is not.
    bool Readable() const;

    void SetDataHandler(THidDataEvent handler);
    const THidDataEvent& DataHandler() const { return FDataHandler; }
    void StartReadThread();
    void StopReadThread();
    bool Reading() const { return FReadThread != nullptr; }

    void SetReadWaitTime(std::int32_t ms);
    std::int32_t ReadWaitTime() const { return FReadWaitTime; }
    void MarkUnplugged();

    bool WriteFeatureReport(const std::uint8_t* report, std::uint32_t length) override;
    std::uint32_t Reconnections() const override { return FReconnections; }

    const THidPnPInfo* PnPData() const { return FPnPData.get(); }
    const THidAttributes& DeviceAttributes() const { return FDeviceAttributes; }
    bool Plugged() const { return FPlugged; }
    bool Claimed() const { return FClaimed; }
    bool FullAccess() const { return FFullAccess; }
    const THidPorts& Ports() const { return FPorts; }

    // Set directly by the controller.
    THidDeviceController* FOwnerController;
    std::atomic<bool> FClaimed{false};
    std::atomic<bool> FInEvent{false};
    THidDataErrorEvent FErrorHandler;
    THidPlugEvent FUnplugHandler;
    // Tells listed objects apart across a handler that may destroy and create devices.
    const std::uint64_t FSerial;

private:
    friend class THidDeviceReadThread;
    THidHandle OpenGeneral();
    bool OpenReadHandleLocked();
    void CloseReadHandleLocked();
    void ReleaseResources();
    void DeliverReport(std::uint8_t* report, std::uint32_t size);
    void DeliverError(std::uint32_t error);

    THidPorts FPorts;
    std::atomic<bool> FPlugged{true};
    THidHandle FGeneralHandle = kNoHandle;
    mutable std::mutex FReadLock;  // guards FReadHandle between the reader and the main thread
    THidHandle FReadHandle = kNoHandle;
    std::optional<std::uint32_t> FDeadHandleError;  // why the last read handle died, until a read begins
    THidAttributes FDeviceAttributes;
    std::unique_ptr<THidPnPInfo> FPnPData;
    THidParsedData FParsedData = nullptr;
    std::atomic<std::int32_t> FReadWaitTime{kDefaultReadWaitTime};
    THidDataEvent FDataHandler;
    bool FFullAccess = false;
    std::atomic<std::uint32_t> FReconnections{0};
    std::unique_ptr<THidDeviceReadThread> FReadThread;
};
