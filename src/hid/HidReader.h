#pragma once
// The reader of one claimed device: it waits for each input report, or for its stop, and hands
// each report, and the reason of each read that fails (to start or after it began), to the
// main thread, waiting until the handler has run there.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "hid/HidOs.h"
#include "hid/HidReadHandle.h"
#include "hid/MainThread.h"

// Where a device's reports and read errors go, on the main thread. Report gets the report ID
// apart from the report's data.
struct THidReadHandlers {
    std::function<void(std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size)> Report;
    std::function<void(std::uint32_t error)> Error;
};

class THidReader {
public:
    // Made on the main thread; the report buffer has reportLength bytes (the device's
    // InputReportByteLength). retryWait: how long it waits before it tries again a read that
    // could not start or failed, in ms. Start runs it.
    THidReader(std::shared_ptr<THidReadHandle> handle, IHidOs& os, std::shared_ptr<IMainThread> mainThread,
               std::uint32_t reportLength, THidReadHandlers handlers, std::int32_t retryWait);
    ~THidReader();  // joins: Terminate and wait for Ended first
    THidReader(const THidReader&) = delete;
    THidReader& operator=(const THidReader&) = delete;

    void Start();
    // Ends the reader's wait at once; it ends soon after.
    void Terminate();
    bool Ended() const { return FEnded; }
    // The main thread runs one of this reader's handlers now (the reader waits for it). A
    // handler that raises ends neither the hand-over nor the reader.
    bool Delivering() const { return FDelivering; }
    // Stops a reader from inside its own handler, where it cannot be waited for: it ends
    // when the handler returns, hands over nothing more, and frees itself.
    void Abandon();

private:
    void Execute();
    bool Deliver(const std::function<void()>& call);
    void SettlePendingRead();

    const std::shared_ptr<THidReadHandle> FHandle;
    const std::shared_ptr<IMainThread> FMainThread;
    const THidReadHandlers FHandlers;
    const std::int32_t FRetryWait;
    std::unique_ptr<IHidOverlappedRead> FRead;  // holds the report buffer and the read in flight
    // The same read for Terminate, which may come after the reader let go of a read that never
    // completed: such a read is kept, never freed.
    IHidOverlappedRead* const FReadToStop;
    bool FDelivering = false;  // main thread only
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FEnded{false};
    std::atomic<bool> FFreeWhenEnded{false};
    std::thread FThread;
};
