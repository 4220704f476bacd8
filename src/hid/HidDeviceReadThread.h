#pragma once
// The reader of one claimed device: it reads input reports in alertable wait slices and hands
// each report, and each read that cannot start, to the main thread, waiting until the handler
// has run there.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "hid/HidOs.h"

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
    void Terminate() { FTerminated = true; }
    bool Ended() const { return FEnded; }

private:
    void Execute();
    void SettlePendingRead();

    std::uint32_t FErrorCode = 0;
    THidDevice& FSourceDevice;
    std::uint32_t FBytesRead = 0;
    std::unique_ptr<IHidOverlappedRead> FRead;  // holds FReportBuffer and the read in flight
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FEnded{false};
    std::thread FThread;
};
