#pragma once
// One present HID interface that the controller found and let through its filter. It proves
// at creation that the interface can be opened and identified, opens handles only when it
// may (claimed, or inside an arrival or removal event), writes feature reports, and runs one
// reader while it is claimed with a report handler. Its controller owns it and drives its
// claim, release and unplugging; it knows nothing of the controller.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "box/SystemErrors.h"
#include "common/Exception.h"
#include "hid/HidOs.h"
#include "hid/HidReadHandle.h"
#include "hid/HidReader.h"
#include "hid/MainThread.h"

class EControllerError : public Exception {
public:
    using Exception::Exception;
};
inline constexpr const char* kDeviceCannotBeOpened = "device cannot be opened";
inline constexpr const char* kDeviceCannotBeIdentified = "device cannot be identified";

// The system services a controller and its devices share.
struct THidPorts {
    std::shared_ptr<IHidOs> Os;
    std::shared_ptr<IMainThread> MainThread;
    std::shared_ptr<ISystemErrors> Errors;
};

class THidDevice {
public:
    // How long a reader waits before it tries again a read that could not start or failed, in
    // ms, and the range a wait is taken from.
    static constexpr std::int32_t kDefaultReadRetryWait = 1000;
    static constexpr std::int32_t kMinReadRetryWait = 10;
    static constexpr std::int32_t kMaxReadRetryWait = 10000;

    // Raises EControllerError when the interface cannot be opened or identified.
    THidDevice(THidPorts ports, std::string path);
    // Stops the reader and closes everything.
    ~THidDevice();
    THidDevice(const THidDevice&) = delete;
    THidDevice& operator=(const THidDevice&) = delete;

    const std::string& Path() const { return FPath; }
    const THidAttributes& Attributes() const { return FAttributes; }
    // The interface opened for reading and writing; one that opens only without access is
    // listed all the same, and its writes fail.
    bool FullAccess() const { return FFullAccess; }
    bool Plugged() const { return FReadHandle->Plugged(); }
    bool Claimed() const { return FClaimed; }
    bool Reading() const { return FReader != nullptr; }
    // The reader runs and holds an open read handle: what the box answers now is read. While
    // another program holds the box, or it is away, it is not.
    bool Readable() const { return Reading() && FReadHandle->IsOpen(); }
    // How often the box's handles were found dead and opened anew: it was pulled and put back
    // under the same path.
    std::uint32_t Reconnections() const { return FWriteReconnections + FReadHandle->Reconnections(); }
    // The capabilities of its reports; all zero when they cannot be had now.
    THidCaps ReadCapabilities();

    // Writes one feature report (byte 0 is the report ID), opening the device first when
    // needed. False when it cannot be opened or refuses the report, with the reason in the
    // system's last error. Only a report that failed because the handle is dead is sent again,
    // through a handle opened anew; a refused or timed-out report is not repeated.
    bool WriteFeatureReport(const std::uint8_t* report, std::uint32_t length);

    // The system resumed from sleep: each open handle is tried, and one that died while the box
    // stayed plugged is closed, to be opened anew by the reader or the next write.
    void TryHandlesAfterResume();

    // The controller's operations. Claim starts the reader when handlers has a report
    // handler; Release stops it, even from inside one of its handlers, and closes the handles.
    void Claim(THidReadHandlers handlers);
    void Release();
    // Starts the reader of a claimed device that could not start it before (it was away).
    void StartReading();
    // The device is gone: every handle closes, none opens again.
    void MarkUnplugged();
    // An arrival or removal event for it runs: it may open handles unclaimed meanwhile.
    void SetInPlugEvent(bool inEvent) { FInPlugEvent = inEvent; }
    // Taken from kMinReadRetryWait to kMaxReadRetryWait; other values are ignored. Applies to
    // the next reader.
    void SetReadRetryWait(std::int32_t ms);
    std::int32_t ReadRetryWait() const { return FReadRetryWait; }

private:
    bool MayOpen() const { return Plugged() && (FClaimed || FInPlugEvent); }
    THidHandle OpenGeneral();
    bool OpenGeneralHandle();
    void CloseGeneralHandle();
    THidParsedData ParsedData();
    void StopReading();

    const THidPorts FPorts;
    const std::string FPath;
    const std::shared_ptr<THidReadHandle> FReadHandle;
    THidHandle FGeneralHandle = kNoHandle;
    THidAttributes FAttributes;
    THidParsedData FParsedData = nullptr;
    bool FFullAccess = false;
    bool FClaimed = false;
    bool FInPlugEvent = false;
    std::uint32_t FWriteReconnections = 0;
    std::int32_t FReadRetryWait = kDefaultReadRetryWait;
    THidReadHandlers FHandlers;
    std::unique_ptr<THidReader> FReader;
};
