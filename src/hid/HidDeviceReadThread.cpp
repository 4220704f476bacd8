#include "hid/HidDeviceReadThread.h"

#include <algorithm>

#include "hid/HidDevice.h"

namespace {
// How many wait slices the reader gives an aborted read to report its completion before it
// gives up on the read's memory rather than free it under the system's feet.
constexpr int kSettleSlices = 50;
}  // namespace

THidDeviceReadThread::THidDeviceReadThread(THidDevice& device, std::uint32_t reportLength)
    : FSourceDevice(device),
      FRead(device.Ports().Os->NewRead(reportLength)),
      FMainThread(device.Ports().MainThread),
      FErrors(device.Ports().Errors) {}

THidDeviceReadThread::~THidDeviceReadThread() {
    if (FThread.joinable()) FThread.join();
}

void THidDeviceReadThread::Start() {
    FThread = std::thread([this] { Execute(); });
}

void THidDeviceReadThread::Abandon() {
    FTerminated = true;
    FFreeWhenEnded = true;
    FThread.detach();
}

bool THidDeviceReadThread::Deliver(const std::function<void()>& call) {
    return FMainThread->Run([this, &call] {
        FDelivering = true;
        try {
            call();
        } catch (...) {
            // A handler's failure is the handler's own: the device is read on. Nothing of
            // it may reach a dialog either, opened in the middle of a hand-over.
        }
        FDelivering = false;
    });
}

void THidDeviceReadThread::Execute() {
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
            if (FBytesRead > 0 && !Deliver([this, buffer] { FSourceDevice.DeliverReport(buffer, FBytesRead); })) break;
        } else if (!FSourceDevice.Plugged()) {
            // Gone, and waiting to be returned: its going is news enough.
            FRead->WaitSlice(FSourceDevice.ReadWaitTime());
        } else {
            FErrorCode = FErrors->LastError();
            if (!reported || lastReported != FErrorCode) {
                reported = true;
                lastReported = FErrorCode;
                if (!Deliver([this] { FSourceDevice.DeliverError(FErrorCode); })) break;
            }
            // A read that cannot start now will not start the next moment either.
            if (!FTerminated) FRead->WaitSlice(FSourceDevice.ReadWaitTime());
        }
    }
    // From here on the device may be gone: only this object's own members are used.
    SettlePendingRead();
    const std::shared_ptr<IMainThread> mainThread = FMainThread;
    if (FFreeWhenEnded) delete this;
    else FEnded = true;
    mainThread->Wake();
}

void THidDeviceReadThread::SettlePendingRead() {
    if (!FRead->InFlight()) return;
    FSourceDevice.CancelPendingRead(*FRead);
    for (int slice = 0; FRead->InFlight() && slice < kSettleSlices; ++slice)
        FRead->WaitSlice(FSourceDevice.ReadWaitTime());
    // The system may still write into a read that never completed: keep its memory.
    if (FRead->InFlight()) static_cast<void>(FRead.release());
}
