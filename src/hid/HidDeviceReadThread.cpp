#include "hid/HidDeviceReadThread.h"

#include <algorithm>
#include <optional>

#include "hid/HidDevice.h"

namespace {
// How long the reader gives an aborted read to report its completion, in slices, before it
// gives up on the read's memory rather than free it under the system's feet.
constexpr int kSettleSlices = 50;
constexpr std::int32_t kSettleSliceMs = 100;
}  // namespace

THidDeviceReadThread::THidDeviceReadThread(THidDevice& device, std::uint32_t reportLength)
    : FSourceDevice(device),
      FRead(device.Ports().Os->NewRead(reportLength)),
      FReadToStop(FRead.get()),
      FMainThread(device.Ports().MainThread) {}

THidDeviceReadThread::~THidDeviceReadThread() {
    if (FThread.joinable()) FThread.join();
}

void THidDeviceReadThread::Start() {
    FThread = std::thread([this] { Execute(); });
}

void THidDeviceReadThread::Terminate() {
    FTerminated = true;
    FReadToStop->Stop();
}

void THidDeviceReadThread::Abandon() {
    FFreeWhenEnded = true;
    Terminate();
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
    // A read that failed, to start or after it began, is reported once for its cause: the
    // same error again is news only after a read has succeeded.
    std::optional<std::uint32_t> lastReported;
    while (!FTerminated) {
        std::uint8_t* const buffer = FRead->Buffer();
        std::fill_n(buffer, FRead->Length(), std::uint8_t{0});
        std::uint32_t error = 0;
        if (FSourceDevice.BeginRead(*FRead, error)) {
            // An idle box costs no wake-up: only its report or a stop ends the wait.
            bool completed = false;
            while (!FTerminated && !completed) completed = FRead->WaitForCompletionOrStop(kWaitForever);
            if (!completed) break;
            if (FSourceDevice.CompletedReadSize(*FRead, FBytesRead, error)) {
                lastReported.reset();
                if (FBytesRead > 0 && !Deliver([this, buffer] { FSourceDevice.DeliverReport(buffer, FBytesRead); }))
                    break;
                continue;
            }
        }
        if (FSourceDevice.Plugged() && lastReported != error) {
            // A device gone and waiting to be returned stays silent: its going is news enough.
            lastReported = error;
            FErrorCode = error;
            if (!Deliver([this] { FSourceDevice.DeliverError(FErrorCode); })) break;
        }
        // A read that failed now will not succeed the next moment either; a box that another
        // program holds is tried again, with no notice of the system when it lets go.
        if (!FTerminated) FRead->WaitForCompletionOrStop(FSourceDevice.ReadWaitTime());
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
        FRead->WaitSlice(kSettleSliceMs);
    // The system may still write into a read that never completed: keep its memory.
    if (FRead->InFlight()) static_cast<void>(FRead.release());
}
