/*
 * Opens, closes and replaces the handle that a device's reports are read through. The methods that
 * use the handle take FLock and then call OpenLocked or CloseLocked, which expect it held, since a
 * std::mutex cannot be taken twice by one thread. BeginRead and TryAfterResume sort a failure with
 * SaysHandleIsDead: a dead handle is closed and its reason kept until a read begins, while after
 * any other failure the handle stays open. MarkUnplugged ends this cycle, as OpenLocked refuses
 * from then on.
 */
#include "hid/HidReadHandle.h"

#include <utility>

namespace {
constexpr std::uint32_t kErrorDevNotExist = 55;
constexpr std::uint32_t kErrorDeviceNotConnected = 1167;
}  // namespace

bool SaysHandleIsDead(std::uint32_t error) { return error == kErrorDeviceNotConnected || error == kErrorDevNotExist; }

THidReadHandle::THidReadHandle(std::shared_ptr<IHidOs> os, std::shared_ptr<ISystemErrors> errors, std::string path)
    : FOs(std::move(os)), FErrors(std::move(errors)), FPath(std::move(path)) {}

THidReadHandle::~THidReadHandle() { CloseLocked(); }

bool THidReadHandle::OpenLocked() {
    if (!FPlugged) return false;
    if (FHandle == kNoHandle) FHandle = FOs->Open(FPath, THidAccess::OverlappedRead);
    return FHandle != kNoHandle;
}

void THidReadHandle::CloseLocked() {
    if (FHandle != kNoHandle) FOs->Close(FHandle);
    FHandle = kNoHandle;
}

bool THidReadHandle::Open() {
    const std::lock_guard lock(FLock);
    return OpenLocked();
}

void THidReadHandle::Close() {
    const std::lock_guard lock(FLock);
    CloseLocked();
}

// Cleared together with the close, so the reader cannot open the handle again.
void THidReadHandle::MarkUnplugged() {
    const std::lock_guard lock(FLock);
    FPlugged = false;
    CloseLocked();
}

void THidReadHandle::TryAfterResume() {
    const std::lock_guard lock(FLock);
    if (FHandle == kNoHandle) return;
    THidAttributes attributes;
    attributes.Size = 12;
    if (FOs->GetAttributes(FHandle, attributes)) return;
    // Taken before CloseLocked, whose own system call may replace the thread's last error.
    const std::uint32_t reason = FErrors->LastError();
    if (!SaysHandleIsDead(reason)) return;
    FDeadHandleError = reason;
    ++FReconnections;
    CloseLocked();
}

bool THidReadHandle::IsOpen() const {
    const std::lock_guard lock(FLock);
    return FHandle != kNoHandle;
}

bool THidReadHandle::BeginRead(IHidOverlappedRead& read, std::uint32_t& error) {
    const std::lock_guard lock(FLock);
    if (FHandle != kNoHandle) {
        if (read.Begin(FHandle)) return true;
        // A box pulled and put back before the next scan keeps its path, but the handle opened
        // before reaches nothing any more: a fresh one reaches the box again. Any other
        // failure is the box's own, and the handle still reaches it.
        const std::uint32_t reason = FErrors->LastError();
        if (!SaysHandleIsDead(reason)) {
            error = reason;
            return false;
        }
        FDeadHandleError = reason;
        ++FReconnections;
        CloseLocked();
    }
    if (!OpenLocked()) {
        // If Begin fails with 1167 and the new open with 2, the caller gets 1167, now and on each
        // retry until a read begins, so the reader reports one cause once.
        error = FDeadHandleError.value_or(FErrors->LastError());
        return false;
    }
    if (read.Begin(FHandle)) {
        FDeadHandleError.reset();
        return true;
    }
    error = FErrors->LastError();
    return false;
}

bool THidReadHandle::CompletedReadSize(IHidOverlappedRead& read, std::uint32_t& size, std::uint32_t& error) {
    const std::lock_guard lock(FLock);
    size = 0;
    // A read cut short by TryAfterResume ends here with size 0: the reader delivers nothing and
    // goes straight on to BeginRead, which opens a new handle.
    if (FHandle == kNoHandle) return true;
    if (read.Result(FHandle, size)) return true;
    error = FErrors->LastError();
    return false;
}

bool THidReadHandle::CancelPendingRead(IHidOverlappedRead& read) {
    const std::lock_guard lock(FLock);
    return FHandle != kNoHandle && read.Cancel(FHandle);
}
