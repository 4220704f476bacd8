#pragma once
// The overlapped read handle of one device, shared by the device on the main thread and its
// reader on its own thread. Every operation holds the handle's lock, so that a close on the
// main thread never falls between the reader's check of the handle and its use. It outlives
// the device as long as a reader that was let go of inside its own handler still holds it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "box/SystemErrors.h"
#include "hid/HidOs.h"

class THidReadHandle {
public:
    THidReadHandle(std::shared_ptr<IHidOs> os, std::shared_ptr<ISystemErrors> errors, std::string path);
    ~THidReadHandle();
    THidReadHandle(const THidReadHandle&) = delete;
    THidReadHandle& operator=(const THidReadHandle&) = delete;

    // Opens the handle unless one is open; never once the device is unplugged. True when
    // one is open now.
    bool Open();
    void Close();
    // Closes the handle for good: the device is gone.
    void MarkUnplugged();
    // The system resumed from sleep, and the box may have lost its handles on the way while it
    // stayed plugged, with no notice and with the read waiting on it never ending. The handle
    // is tried; a dead one is closed, which ends that read, and the reader opens the box anew.
    void TryAfterResume();
    bool Plugged() const { return FPlugged; }
    bool IsOpen() const;
    // How often the handle was found dead and opened anew.
    std::uint32_t Reconnections() const { return FReconnections; }

    // The reader's side. BeginRead is false when no read could start, with the reason in
    // error. A handle whose read cannot start is opened anew; until a fresh one can be had,
    // the reason stays the dead handle's (the box is not connected), not the open's (its path
    // is gone).
    bool BeginRead(IHidOverlappedRead& read, std::uint32_t& error);
    // The byte count of the completed read. False when the read failed, with the reason in
    // error; a read whose handle this program closed under it counts as 0 bytes.
    bool CompletedReadSize(IHidOverlappedRead& read, std::uint32_t& size, std::uint32_t& error);
    bool CancelPendingRead(IHidOverlappedRead& read);

private:
    bool OpenLocked();
    void CloseLocked();

    const std::shared_ptr<IHidOs> FOs;
    const std::shared_ptr<ISystemErrors> FErrors;
    const std::string FPath;
    mutable std::mutex FLock;
    THidHandle FHandle = kNoHandle;
    std::optional<std::uint32_t> FDeadHandleError;  // why the last handle died, until a read begins
    std::atomic<bool> FPlugged{true};
    std::atomic<std::uint32_t> FReconnections{0};
};

// What a request on a handle whose device has gone fails with on Windows: the HID class
// driver completes every request for a device it has seen removed with
// STATUS_DEVICE_NOT_CONNECTED (ERROR_DEVICE_NOT_CONNECTED, 1167), and a device object in
// the middle of its removal fails it with STATUS_DEVICE_REMOVED (ERROR_DEV_NOT_EXIST, 55).
// Only then may a fresh handle reach the box again. Every other failure is the box's or its
// driver's answer to this very request (ERROR_GEN_FAILURE for a refused one, ERROR_SEM_TIMEOUT,
// ERROR_INVALID_FUNCTION, ...), which it may have taken all the same: sent again, a digit
// could be dialled twice.
bool SaysHandleIsDead(std::uint32_t error);
