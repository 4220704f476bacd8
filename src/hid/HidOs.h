#pragma once
// Port to the system's HID support: SetupAPI's list of HID interfaces, the HID driver calls,
// device file I/O and the hidden watch window. The Win32 adapter loads the system's
// libraries at run time; tests use a scripted fake.
//
// Errors: a call that fails leaves its reason in the calling thread's last system error,
// read through ISystemErrors::LastError, as the Windows calls behind it do.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A device file handle, as wide as a pointer. kNoHandle stands for INVALID_HANDLE_VALUE.
using THidHandle = std::intptr_t;
inline constexpr THidHandle kNoHandle = -1;

// The HID driver's preparsed data of an interface; nullptr when none.
using THidParsedData = void*;

struct THidAttributes {
    std::uint32_t Size = 0;
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    std::uint16_t VersionNumber = 0;
};

// The part of the HID capabilities that the program uses. Report lengths count the
// leading report ID byte.
struct THidCaps {
    std::uint16_t Usage = 0;
    std::uint16_t UsagePage = 0;
    std::uint16_t InputReportByteLength = 0;
    std::uint16_t OutputReportByteLength = 0;
    std::uint16_t FeatureReportByteLength = 0;
};

// One present HID interface, as a scan lists it. Its path is its identity across scans: some
// systems (Wine) number the device nodes of each listing afresh.
struct THidInterface {
    std::string Path;  // the interface path (ANSI), given to Open
};

enum class THidAccess {
    ReadWrite,       // synchronous, GENERIC_READ | GENERIC_WRITE
    NoAccess,        // synchronous, neither read nor write: enough to identify the interface
    OverlappedRead,  // GENERIC_READ with FILE_FLAG_OVERLAPPED, for the reader
};

inline constexpr std::int32_t kWaitForever = -1;

// One overlapped read with its report buffer, used by a single reader thread: the
// completion of a read is delivered to the thread that began it, during its alertable waits.
class IHidOverlappedRead {
public:
    // The owner destroys it only when InFlight is false: the system may still write into the
    // buffer while a read is in flight.
    virtual ~IHidOverlappedRead() = default;

    // The report buffer; its length is fixed at creation.
    virtual std::uint8_t* Buffer() = 0;
    virtual std::uint32_t Length() const = 0;

    // Begins a read over the whole buffer (ReadFileEx). False when it could not start.
    virtual bool Begin(THidHandle handle) = 0;
    // One alertable wait of at most ms milliseconds (SleepEx). True when a completion of
    // this thread's reads ran during it (WAIT_IO_COMPLETION). Stop does not end it.
    virtual bool WaitSlice(std::int32_t ms) = 0;
    // Waits until a completion of this thread's reads has run (true), Stop was called, or ms
    // milliseconds have passed (kWaitForever: no limit). A read in flight and no stop: the
    // thread sleeps until the read completes, however long that takes.
    virtual bool WaitForCompletionOrStop(std::int32_t ms) = 0;
    // Any thread: ends the current and every later WaitForCompletionOrStop at once.
    virtual void Stop() = 0;
    // The byte count of the completed read (GetOverlappedResult without waiting). False when
    // the read failed or was aborted, with the reason in the thread's last error.
    virtual bool Result(THidHandle handle, std::uint32_t& count) = 0;
    // Asks the system to abort the read (CancelIo). False when that is not available or fails.
    virtual bool Cancel(THidHandle handle) = 0;
    // A read has begun and its completion has not run yet.
    virtual bool InFlight() const = 0;
};

// Receives the watch window's messages on the main thread.
class IHidWatchWindow {
public:
    virtual ~IHidWatchWindow() = default;
    virtual std::intptr_t WatchWindowProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

// Window message numbers the watch window deals in.
inline constexpr std::uint32_t kWmQueryEndSession = 0x0011;
inline constexpr std::uint32_t kWmDeviceChange = 0x0219;
inline constexpr std::uintptr_t kDbtDevNodesChanged = 7;
inline constexpr std::uintptr_t kDbtDeviceArrival = 0x8000;
// The lParam of the first scan's notice, which the watch window posts to itself.
inline constexpr std::intptr_t kFirstScanParam = -1;

class IHidOs {
public:
    virtual ~IHidOs() = default;

    // The system's HID support loaded, every entry point found. When false, no other call
    // is made.
    virtual bool Available() const = 0;

    // Calls found for each present HID interface, in the system's enumeration order, while
    // the system's list is held. An interface whose path cannot be read is skipped; when the
    // list cannot be had, found is never called.
    virtual void EnumerateInterfaces(const std::function<void(const THidInterface&)>& found) = 0;

    // Opens the interface path (CreateFileA, shared read and write, existing only).
    // kNoHandle on failure.
    virtual THidHandle Open(const std::string& path, THidAccess access) = 0;
    // Closes a valid handle (CloseHandle). A read in flight on it ends aborted.
    virtual void Close(THidHandle handle) = 0;

    // HidD_GetAttributes; attributes.Size must be set by the caller.
    virtual bool GetAttributes(THidHandle handle, THidAttributes& attributes) = 0;
    // HidD_GetPreparsedData; the data stays valid until FreePreparsedData.
    virtual bool GetPreparsedData(THidHandle handle, THidParsedData& data) = 0;
    virtual void FreePreparsedData(THidParsedData data) = 0;
    // HidP_GetCaps; all zero when data is nullptr or the call fails.
    virtual THidCaps GetCaps(THidParsedData data) = 0;
    // HidD_SetFeature, synchronous; byte 0 is the report ID.
    virtual bool SetFeature(THidHandle handle, const std::uint8_t* report, std::uint32_t length) = 0;

    // A read slot with a buffer of length bytes, for one reader thread.
    virtual std::unique_ptr<IHidOverlappedRead> NewRead(std::uint32_t length) = 0;

    // Creates the hidden watch window on the calling (main) thread, which then hands every
    // message it gets, after its creation, to window and returns what that answers. Posts
    // it WM_DEVICECHANGE / DBT_DEVNODES_CHANGED with lParam kFirstScanParam, so the first
    // scan runs from the message loop. False when the window cannot be made.
    virtual bool StartWatching(IHidWatchWindow& window) = 0;
    // Destroys the watch window; no message reaches the window given to StartWatching after.
    virtual void StopWatching() = 0;
};
