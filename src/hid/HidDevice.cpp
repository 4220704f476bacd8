#include "hid/HidDevice.h"

#include "hid/HidDeviceController.h"
#include "hid/HidDeviceReadThread.h"

namespace {
// What a request on a handle whose device has gone fails with on Windows: the HID class
// driver completes every request for a device it has seen removed with
// STATUS_DEVICE_NOT_CONNECTED (ERROR_DEVICE_NOT_CONNECTED, 1167), and a device object in
// the middle of its removal fails it with STATUS_DEVICE_REMOVED (ERROR_DEV_NOT_EXIST, 55).
// Only then may a fresh handle reach the box again. Every other failure is the box's or its
// driver's answer to this very report (ERROR_GEN_FAILURE for a refused one, ERROR_SEM_TIMEOUT,
// ERROR_INVALID_FUNCTION, ...), which it may have taken all the same: sent again, a digit
// could be dialled twice.
constexpr std::uint32_t kErrorDevNotExist = 55;
constexpr std::uint32_t kErrorDeviceNotConnected = 1167;

bool SaysHandleIsDead(std::uint32_t error) { return error == kErrorDeviceNotConnected || error == kErrorDevNotExist; }
}  // namespace

THidDevice::THidDevice(std::unique_ptr<THidPnPInfo> record, THidDeviceController* owner)
    : FOwnerController(owner), FSerial(owner->NextSerial()), FPorts(owner->Ports()), FPnPData(std::move(record)) {
    SetDataHandler(owner->OnDeviceData());
    FErrorHandler = owner->OnDeviceDataError();
    FUnplugHandler = owner->OnDeviceUnplug();

    FGeneralHandle = OpenGeneral();
    if (FGeneralHandle == kNoHandle) throw EControllerError(kDeviceCannotBeOpened);
    FDeviceAttributes.Size = 12;
    if (!FPorts.Os->GetAttributes(FGeneralHandle, FDeviceAttributes)) {
        CloseDeviceHandle();
        throw EControllerError(kDeviceCannotBeIdentified);
    }
    CloseDeviceHandle();
}

THidDevice::~THidDevice() {
    const THidDataEvent dataHandler = FDataHandler;
    const THidPlugEvent unplugHandler = FUnplugHandler;
    SetDataHandler({});
    FUnplugHandler = {};
    ReleaseResources();

    THidDeviceController* owner = FOwnerController;
    if (owner == nullptr) return;
    const std::ptrdiff_t index = owner->IndexOf(this);
    if (index < 0) return;
    auto entry = owner->FDeviceList.begin() + index;
    if (!FPlugged) {
        owner->FDeviceList.erase(entry);
        return;
    }
    try {
        auto replacement = std::make_unique<THidDevice>(std::move(FPnPData), owner);
        replacement->SetDataHandler(dataHandler);
        replacement->FUnplugHandler = unplugHandler;
        replacement->SetReadWaitTime(FReadWaitTime);
        *entry = replacement.release();
    } catch (const std::exception&) {
        // The interface went away meanwhile: the next scan would not find it either.
        owner->FDeviceList.erase(entry);
    }
}

void THidDevice::ReleaseResources() {
    CloseDeviceHandle();
    CloseReadHandle();
    if (FParsedData != nullptr) {
        FPorts.Os->FreePreparsedData(FParsedData);
        FParsedData = nullptr;
    }
}

THidHandle THidDevice::OpenGeneral() {
    const std::string& path = FPnPData->FInterfacePath;
    THidHandle handle = FPorts.Os->Open(path, THidAccess::ReadWrite);
    if (handle != kNoHandle) {
        FFullAccess = true;
        return handle;
    }
    // Only an interface that opens without access has refused read and write; one that does
    // not open at all is away for the moment and keeps what it had.
    handle = FPorts.Os->Open(path, THidAccess::NoAccess);
    if (handle != kNoHandle) FFullAccess = false;
    return handle;
}

bool THidDevice::OpenDeviceHandle() {
    if (CanOpen() && FGeneralHandle == kNoHandle) FGeneralHandle = OpenGeneral();
    return FGeneralHandle != kNoHandle;
}

void THidDevice::CloseDeviceHandle() {
    if (FGeneralHandle != kNoHandle) FPorts.Os->Close(FGeneralHandle);
    FGeneralHandle = kNoHandle;
}

bool THidDevice::OpenReadHandleLocked() {
    if (!CanOpen()) return false;
    if (FReadHandle == kNoHandle) FReadHandle = FPorts.Os->Open(FPnPData->FInterfacePath, THidAccess::OverlappedRead);
    return FReadHandle != kNoHandle;
}

bool THidDevice::OpenReadHandle() {
    const std::lock_guard lock(FReadLock);
    return OpenReadHandleLocked();
}

void THidDevice::CloseReadHandleLocked() {
    if (FReadHandle != kNoHandle) FPorts.Os->Close(FReadHandle);
    FReadHandle = kNoHandle;
}

void THidDevice::CloseReadHandle() {
    const std::lock_guard lock(FReadLock);
    CloseReadHandleLocked();
}

THidParsedData THidDevice::GetParsedData() {
    if (FParsedData == nullptr && OpenDeviceHandle()) {
        if (!FPorts.Os->GetPreparsedData(FGeneralHandle, FParsedData)) FParsedData = nullptr;
        CloseDeviceHandle();
    }
    return FParsedData;
}

THidCaps THidDevice::ReadCapabilities() { return FPorts.Os->GetCaps(GetParsedData()); }

bool THidDevice::BeginRead(IHidOverlappedRead& read, std::uint32_t& error) {
    const std::lock_guard lock(FReadLock);
    if (FReadHandle != kNoHandle) {
        if (read.Begin(FReadHandle)) return true;
        // A box pulled and put back before the next scan keeps its path, but the handle opened
        // before reaches nothing any more: a fresh one reaches the box again. Until one can be
        // had, reads fail for the dead handle's reason, not for the path's being gone. Any
        // other failure is the box's own, and the handle still reaches it.
        const std::uint32_t reason = FPorts.Errors->LastError();
        if (!SaysHandleIsDead(reason)) {
            error = reason;
            return false;
        }
        FDeadHandleError = reason;
        ++FReconnections;
        CloseReadHandleLocked();
    }
    if (!OpenReadHandleLocked()) {
        error = FDeadHandleError.value_or(FPorts.Errors->LastError());
        return false;
    }
    if (read.Begin(FReadHandle)) {
        FDeadHandleError.reset();
        return true;
    }
    error = FPorts.Errors->LastError();
    return false;
}

bool THidDevice::CompletedReadSize(IHidOverlappedRead& read, std::uint32_t& size, std::uint32_t& error) {
    const std::lock_guard lock(FReadLock);
    size = 0;
    if (FReadHandle == kNoHandle) return true;
    if (read.Result(FReadHandle, size)) return true;
    error = FPorts.Errors->LastError();
    return false;
}

bool THidDevice::Readable() const {
    const std::lock_guard lock(FReadLock);
    return FReadThread != nullptr && FReadHandle != kNoHandle;
}

bool THidDevice::CancelPendingRead(IHidOverlappedRead& read) {
    const std::lock_guard lock(FReadLock);
    return FReadHandle != kNoHandle && read.Cancel(FReadHandle);
}

void THidDevice::SetDataHandler(THidDataEvent handler) {
    if (!handler) StopReadThread();
    FDataHandler = std::move(handler);
    StartReadThread();
}

// Whether the box may be read is not known from how its general handle opened: another
// program may hold it now and let go later, with no notice of the system. The reader's own
// open is the test, tried again until it succeeds.
void THidDevice::StartReadThread() {
    if (!FDataHandler || !FPlugged || !FClaimed || FReadThread) return;
    // Without its capabilities (it did not open just now) the next scan that lists it tries
    // again. Nothing can be read from a device whose input reports have no length.
    if (GetParsedData() == nullptr) return;
    const std::uint32_t reportLength = ReadCapabilities().InputReportByteLength;
    if (reportLength == 0) return;
    OpenReadHandle();  // tells Readable at once; the reader tries again when this fails
    FReadThread = std::make_unique<THidDeviceReadThread>(*this, reportLength);
    FReadThread->Start();
}

void THidDevice::StopReadThread() {
    if (!FReadThread) return;
    if (FReadThread->Delivering()) {
        FReadThread.release()->Abandon();
        return;
    }
    FReadThread->Terminate();
    FPorts.MainThread->WaitDispatching([this] { return FReadThread->Ended(); });
    FReadThread.reset();
}

void THidDevice::SetReadWaitTime(std::int32_t ms) {
    if (ms >= 10 && ms <= 10000) FReadWaitTime = ms;
}

void THidDevice::MarkUnplugged() {
    CloseDeviceHandle();
    {
        // Cleared together with the close, so the reader cannot open the handle again.
        const std::lock_guard lock(FReadLock);
        FPlugged = false;
        CloseReadHandleLocked();
    }
    const THidPlugEvent handler = std::move(FUnplugHandler);
    FUnplugHandler = {};
    Raise(handler, this);
}

bool THidDevice::WriteFeatureReport(const std::uint8_t* report, std::uint32_t length) {
    if (!OpenDeviceHandle()) return false;
    if (FPorts.Os->SetFeature(FGeneralHandle, report, length)) return true;
    // As for reads: the handle may have outlived a quick unplug and re-plug.
    if (!SaysHandleIsDead(FPorts.Errors->LastError())) return false;
    ++FReconnections;
    CloseDeviceHandle();
    return OpenDeviceHandle() && FPorts.Os->SetFeature(FGeneralHandle, report, length);
}

void THidDevice::DeliverReport(std::uint8_t* report, std::uint32_t size) {
    Raise(FDataHandler, this, report[0], report + 1, static_cast<std::uint16_t>(size - 1));
}

// An error that waited for the main thread while the scan marked the device unplugged is
// one of its going, which the removal announces.
void THidDevice::DeliverError(std::uint32_t error) {
    if (FPlugged) Raise(FErrorHandler, this, error);
}
