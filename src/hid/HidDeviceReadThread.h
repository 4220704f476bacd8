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
#include "hid/MainThread.h"

class THidDevice;

class THidDeviceReadThread {
public:
    // Made on the main thread; the report buffer has reportLength bytes (the device's
    // InputReportByteLength). Start runs it.
    THidDeviceReadThread(THidDevice& device, std::uint32_t reportLength);
    ~THidDeviceReadThread();  // joins: Terminate and wait for Ended first
    THidDeviceReadThread(const THidDeviceReadThread&) = delete;
    THidDeviceReadThread& operator=(const THidDeviceReadThread&) = delete;

    void Start();
    // Ends the reader's wait at once; it ends soon after.
    void Terminate();
    bool Ended() const { return FEnded; }
    // The main thread runs one of this reader's handlers now (the reader waits for it). A
    // handler that raises ends neither the hand-over nor the reader.
    bool Delivering() const { return FDelivering; }
    // Stops a reader from inside its own handler, where it cannot be waited for: it ends
    // when the handler returns, touches its device no more, and frees itself.
    void Abandon();

private:
    void Execute();
    bool Deliver(const std::function<void()>& call);
    void SettlePendingRead();

    std::uint32_t FErrorCode = 0;  // the reason of the last read that failed
    THidDevice& FSourceDevice;
    std::uint32_t FBytesRead = 0;
    std::unique_ptr<IHidOverlappedRead> FRead;  // holds FReportBuffer and the read in flight
    // The same read for Terminate, which may come after the reader let go of a read that never
    // completed: such a read is kept, never freed.
    IHidOverlappedRead* const FReadToStop;
    std::shared_ptr<IMainThread> FMainThread;
    bool FDelivering = false;  // main thread only
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FEnded{false};
    std::atomic<bool> FFreeWhenEnded{false};
    std::thread FThread;
};
