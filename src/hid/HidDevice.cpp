#include "hid/HidDevice.h"

#include <utility>

THidDevice::THidDevice(THidPorts ports, std::string path)
    : FPorts(std::move(ports)), FPath(std::move(path)),
      FReadHandle(std::make_shared<THidReadHandle>(FPorts.Os, FPorts.Errors, FPath)) {
    FGeneralHandle = OpenGeneral();
    if (FGeneralHandle == kNoHandle) throw EControllerError(kDeviceCannotBeOpened);
    FAttributes.Size = 12;
    const bool identified = FPorts.Os->GetAttributes(FGeneralHandle, FAttributes);
    CloseGeneralHandle();
    if (!identified) throw EControllerError(kDeviceCannotBeIdentified);
}

THidDevice::~THidDevice() {
    StopReading();
    CloseGeneralHandle();
    FReadHandle->Close();
    if (FParsedData != nullptr) FPorts.Os->FreePreparsedData(FParsedData);
}

THidHandle THidDevice::OpenGeneral() {
    THidHandle handle = FPorts.Os->Open(FPath, THidAccess::ReadWrite);
    if (handle != kNoHandle) {
        FFullAccess = true;
        return handle;
    }
    // Only an interface that opens without access has refused read and write; one that does
    // not open at all is away for the moment and keeps what it had.
    handle = FPorts.Os->Open(FPath, THidAccess::NoAccess);
    if (handle != kNoHandle) FFullAccess = false;
    return handle;
}

bool THidDevice::OpenGeneralHandle() {
    if (MayOpen() && FGeneralHandle == kNoHandle) FGeneralHandle = OpenGeneral();
    return FGeneralHandle != kNoHandle;
}

void THidDevice::CloseGeneralHandle() {
    if (FGeneralHandle != kNoHandle) FPorts.Os->Close(FGeneralHandle);
    FGeneralHandle = kNoHandle;
}

THidParsedData THidDevice::ParsedData() {
    if (FParsedData == nullptr && OpenGeneralHandle()) {
        if (!FPorts.Os->GetPreparsedData(FGeneralHandle, FParsedData)) FParsedData = nullptr;
        CloseGeneralHandle();
    }
    return FParsedData;
}

THidCaps THidDevice::ReadCapabilities() { return FPorts.Os->GetCaps(ParsedData()); }

void THidDevice::Claim(THidReadHandlers handlers) {
    FClaimed = true;
    FHandlers = std::move(handlers);
    StartReading();
}

void THidDevice::Release() {
    StopReading();
    CloseGeneralHandle();
    FReadHandle->Close();
    FHandlers = {};
    FClaimed = false;
}

// Whether the box may be read is not known from how its general handle opened: another
// program may hold it now and let go later, with no notice of the system. The reader's own
// open is the test, tried again until it succeeds.
void THidDevice::StartReading() {
    if (!FHandlers.Report || !Plugged() || !FClaimed || FReader) return;
    // Without its capabilities (it did not open just now) the next scan that lists it tries
    // again. Nothing can be read from a device whose input reports have no length.
    if (ParsedData() == nullptr) return;
    const std::uint32_t reportLength = ReadCapabilities().InputReportByteLength;
    if (reportLength == 0) return;
    FReadHandle->Open();  // tells Readable at once; the reader tries again when this fails
    FReader = std::make_unique<THidReader>(FReadHandle, *FPorts.Os, FPorts.MainThread, reportLength, FHandlers,
                                           FReadRetryWait);
    FReader->Start();
}

void THidDevice::StopReading() {
    if (!FReader) return;
    if (FReader->Delivering()) {
        FReader.release()->Abandon();
        return;
    }
    FReader->Terminate();
    FPorts.MainThread->WaitDispatching([this] { return FReader->Ended(); });
    FReader.reset();
}

void THidDevice::TryHandlesAfterResume() {
    FReadHandle->TryAfterResume();
    if (FGeneralHandle == kNoHandle) return;
    THidAttributes attributes;
    attributes.Size = 12;
    if (!FPorts.Os->GetAttributes(FGeneralHandle, attributes) && SaysHandleIsDead(FPorts.Errors->LastError()))
        CloseGeneralHandle();
}

void THidDevice::SetReadRetryWait(std::int32_t ms) {
    if (ms >= kMinReadRetryWait && ms <= kMaxReadRetryWait) FReadRetryWait = ms;
}

void THidDevice::MarkUnplugged() {
    CloseGeneralHandle();
    FReadHandle->MarkUnplugged();
}

bool THidDevice::WriteFeatureReport(const std::uint8_t* report, std::uint32_t length) {
    if (!OpenGeneralHandle()) return false;
    if (FPorts.Os->SetFeature(FGeneralHandle, report, length)) return true;
    // As for reads: the handle may have outlived a quick unplug and re-plug.
    if (!SaysHandleIsDead(FPorts.Errors->LastError())) return false;
    ++FWriteReconnections;
    CloseGeneralHandle();
    return OpenGeneralHandle() && FPorts.Os->SetFeature(FGeneralHandle, report, length);
}
