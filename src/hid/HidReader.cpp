#include "hid/HidReader.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {
// How long the reader gives an aborted read to report its completion, in slices, before it
// gives up on the read's memory rather than free it under the system's feet.
constexpr int kSettleSlices = 50;
constexpr std::int32_t kSettleSliceMs = 100;
}  // namespace

THidReader::THidReader(std::shared_ptr<THidReadHandle> handle, IHidOs& os, std::shared_ptr<IMainThread> mainThread,
                       std::uint32_t reportLength, THidReadHandlers handlers, std::int32_t retryWait)
    : FHandle(std::move(handle)), FMainThread(std::move(mainThread)), FHandlers(std::move(handlers)),
      FRetryWait(retryWait), FRead(os.NewRead(reportLength)), FReadToStop(FRead.get()) {}

THidReader::~THidReader() {
    if (FThread.joinable()) FThread.join();
}

void THidReader::Start() {
    FThread = std::thread([this] { Execute(); });
}

void THidReader::Terminate() {
    FTerminated = true;
    FReadToStop->Stop();
}

void THidReader::Abandon() {
    FFreeWhenEnded = true;
    Terminate();
    FThread.detach();
}

bool THidReader::Deliver(const std::function<void()>& call) {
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

void THidReader::Execute() {
    // A read that failed, to start or after it began, is reported once for its cause: the
    // same error again is news only after a read has succeeded.
    std::optional<std::uint32_t> lastReported;
    while (!FTerminated) {
        std::uint8_t* const buffer = FRead->Buffer();
        std::fill_n(buffer, FRead->Length(), std::uint8_t{0});
        std::uint32_t error = 0;
        if (FHandle->BeginRead(*FRead, error)) {
            // An idle box costs no wake-up: only its report or a stop ends the wait.
            bool completed = false;
            while (!FTerminated && !completed) completed = FRead->WaitForCompletionOrStop(kWaitForever);
            if (!completed) break;
            std::uint32_t size = 0;
            if (FHandle->CompletedReadSize(*FRead, size, error)) {
                lastReported.reset();
                const auto deliverReport = [this, buffer, size] {
                    if (FHandlers.Report) FHandlers.Report(buffer[0], buffer + 1, static_cast<std::uint16_t>(size - 1));
                };
                if (size > 0 && !Deliver(deliverReport)) break;
                continue;
            }
        }
        if (FHandle->Plugged() && lastReported != error) {
            // A device gone and waiting to be returned stays silent: its going is news enough.
            lastReported = error;
            // An error that waited for the main thread while a scan marked the device
            // unplugged is one of its going, which the removal announces.
            const auto deliverError = [this, error] {
                if (FHandle->Plugged() && FHandlers.Error) FHandlers.Error(error);
            };
            if (!Deliver(deliverError)) break;
        }
        // A read that failed now will not succeed the next moment either; a box that another
        // program holds is tried again, with no notice of the system when it lets go.
        if (!FTerminated) FRead->WaitForCompletionOrStop(FRetryWait);
    }
    SettlePendingRead();
    const std::shared_ptr<IMainThread> mainThread = FMainThread;
    if (FFreeWhenEnded) delete this;
    else FEnded = true;
    mainThread->Wake();
}

void THidReader::SettlePendingRead() {
    if (!FRead->InFlight()) return;
    FHandle->CancelPendingRead(*FRead);
    for (int slice = 0; FRead->InFlight() && slice < kSettleSlices; ++slice) FRead->WaitSlice(kSettleSliceMs);
    // The system may still write into a read that never completed: keep its memory.
    if (FRead->InFlight()) static_cast<void>(FRead.release());
}
