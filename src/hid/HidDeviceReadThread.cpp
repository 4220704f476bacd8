#include "hid/HidDeviceReadThread.h"

#include <algorithm>

#include "hid/HidDevice.h"

namespace {
// How many wait slices the reader gives an aborted read to report its completion before it
// gives up on the read's memory rather than free it under the system's feet.
constexpr int kSettleSlices = 50;
}  // namespace

THidDeviceReadThread::THidDeviceReadThread(THidDevice& device, std::uint32_t reportLength)
    : FSourceDevice(device), FRead(device.Ports().Os->NewRead(reportLength)) {}

THidDeviceReadThread::~THidDeviceReadThread() {
    if (FThread.joinable()) FThread.join();
}

void THidDeviceReadThread::Start() {
    FThread = std::thread([this] { Execute(); });
}

void THidDeviceReadThread::Execute() {
    const THidPorts& ports = FSourceDevice.Ports();
    // A failed start that was reported already is not reported again.
    bool reported = false;
    std::uint32_t lastReported = 0;
    while (!FTerminated) {
        std::uint8_t* const buffer = FRead->Buffer();
        std::fill_n(buffer, FRead->Length(), std::uint8_t{0});
        if (FSourceDevice.BeginRead(*FRead)) {
            reported = false;
            bool completed = false;
            while (!FTerminated && !completed) completed = FRead->WaitSlice(FSourceDevice.ReadWaitTime());
            if (!completed) break;
            FBytesRead = FSourceDevice.CompletedReadSize(*FRead);
            if (FBytesRead > 0 &&
                !ports.MainThread->Run([this, buffer] { FSourceDevice.DeliverReport(buffer, FBytesRead); }))
                break;
        } else {
            FErrorCode = ports.Errors->LastError();
            if (!reported || lastReported != FErrorCode) {
                reported = true;
                lastReported = FErrorCode;
                if (!ports.MainThread->Run([this] { FSourceDevice.DeliverError(FErrorCode); })) break;
            }
            // A read that cannot start now will not start the next moment either.
            if (!FTerminated) FRead->WaitSlice(FSourceDevice.ReadWaitTime());
        }
    }
    SettlePendingRead();
    FEnded = true;
    ports.MainThread->Wake();
}

void THidDeviceReadThread::SettlePendingRead() {
    if (!FRead->InFlight()) return;
    FSourceDevice.CancelPendingRead(*FRead);
    for (int slice = 0; FRead->InFlight() && slice < kSettleSlices; ++slice)
        FRead->WaitSlice(FSourceDevice.ReadWaitTime());
    // The system may still write into a read that never completed: keep its memory.
    if (FRead->InFlight()) static_cast<void>(FRead.release());
}
