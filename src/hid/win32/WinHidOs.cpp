/*
 * Carries out the HID port on Win32: it finds the system's entry points at run time, lists and
 * opens HID interfaces, reads reports by overlapped I/O and runs the hidden device-change window.
 * Construction fills the whole entry point table or empties it again, and nearly everything else
 * calls through that table. EnumerateInterfaces and StartWatching check FAvailable themselves; the
 * other calls rely on the caller having asked Available. Read slots keep a reference to the table,
 * so they must not be used once this object is gone.
 */
#include "hid/win32/WinHidOs.h"

#include "common/win32/ObjectWindow.h"

#include <cstring>
#include <vector>

namespace {

constexpr const char* kWatchClass = "CallMonitorHidWatch";

// The value passes through unchanged both ways, so a failed open's INVALID_HANDLE_VALUE (-1)
// arrives as kNoHandle without a check of its own.
HANDLE ToHandle(THidHandle handle) { return reinterpret_cast<HANDLE>(handle); }
THidHandle FromHandle(HANDLE handle) { return reinterpret_cast<THidHandle>(handle); }

// The reader's overlapped read. The completion routine finds its slot through hEvent,
// which ReadFileEx leaves to the caller. The reader waits on its stop event, alertably, so
// that either the read's completion or the stop wakes it.
class TWinOverlappedRead : public IHidOverlappedRead {
public:
    TWinOverlappedRead(const THidEntryPoints& api, std::uint32_t length)
        : FApi(api), FBuffer(length), FStop(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

    std::uint8_t* Buffer() override { return FBuffer.data(); }
    std::uint32_t Length() const override { return static_cast<std::uint32_t>(FBuffer.size()); }

    bool Begin(THidHandle handle) override {
        // The slot must be idle here: while a read is in flight, the system still uses this record
        // and the buffer.
        FOverlapped = OVERLAPPED{};
        FOverlapped.hEvent = this;
        // The completion routine is queued to this thread and runs only in an alertable wait, so
        // it cannot clear FInFlight between the call and this assignment.
        FInFlight = FApi.ReadFileEx(ToHandle(handle), FBuffer.data(), Length(), &FOverlapped, &Completed) != FALSE;
        return FInFlight;
    }
    // Leaves the stop event out on purpose of its callers: once Stop has set it, a wait on it
    // returns at once, while SettlePendingRead still needs real waiting time for its cancelled
    // read to complete.
    bool WaitSlice(std::int32_t ms) override {
        return FApi.SleepEx(static_cast<DWORD>(ms), TRUE) == WAIT_IO_COMPLETION;
    }
    bool WaitForCompletionOrStop(std::int32_t ms) override {
        const DWORD limit = ms == kWaitForever ? INFINITE : static_cast<DWORD>(ms);
        // Without an event to wait on, the stop is seen after a slice at the latest.
        if (!FStop) return WaitSlice(ms == kWaitForever ? kSliceWithoutStopEvent : ms);
        // A stop and a timeout both give false, so the caller has to look at its own flag to tell
        // them apart.
        return WaitForSingleObjectEx(FStop.Get(), limit, TRUE) == WAIT_IO_COMPLETION;
    }
    void Stop() override {
        // With no event there is nothing to signal; the reader then finds its own terminate flag
        // set when the current slice ends.
        if (FStop) SetEvent(FStop.Get());
    }
    bool Result(THidHandle handle, std::uint32_t& count) override {
        DWORD got = 0;
        // FALSE matters: a waiting call would wait on hEvent, which holds this object's address
        // and not an event.
        const bool done = FApi.GetOverlappedResult(ToHandle(handle), &FOverlapped, &got, FALSE) != FALSE;
        count = done ? got : 0;
        return done;
    }
    bool Cancel(THidHandle handle) override {
        // CancelIo reaches only requests issued by the calling thread, so this belongs on the
        // reader's thread. It merely asks: InFlight stays true until the completion routine has
        // run in a later alertable wait.
        return FApi.CancelIo != nullptr && FApi.CancelIo(ToHandle(handle)) != FALSE;
    }
    bool InFlight() const override { return FInFlight; }

private:
    // Runs on the thread that called Begin, inside its wait, so FInFlight needs no lock. Success
    // and failure both end here; the error and byte count are ignored because Result fetches them
    // afterwards.
    static VOID CALLBACK Completed(DWORD, DWORD, LPOVERLAPPED overlapped) {
        static_cast<TWinOverlappedRead*>(overlapped->hEvent)->FInFlight = false;
    }

    static constexpr std::int32_t kSliceWithoutStopEvent = 100;

    const THidEntryPoints& FApi;
    std::vector<std::uint8_t> FBuffer;
    OVERLAPPED FOverlapped{};
    bool FInFlight = false;
    THandle FStop;  // manual reset: once set, every wait returns at once
};

// The system's list of interfaces, destroyed when it goes.
class TDeviceInfoList {
public:
    TDeviceInfoList(const THidEntryPoints& api, HDEVINFO list) : FApi(api), FList(list) {}
    ~TDeviceInfoList() {
        if (FList != INVALID_HANDLE_VALUE) FApi.SetupDiDestroyDeviceInfoList(FList);
    }
    // A copy would destroy the same list twice.
    TDeviceInfoList(const TDeviceInfoList&) = delete;
    TDeviceInfoList& operator=(const TDeviceInfoList&) = delete;
    HDEVINFO Get() const { return FList; }

private:
    const THidEntryPoints& FApi;
    HDEVINFO FList;
};

}  // namespace

// The path must be absolute: LOAD_WITH_ALTERED_SEARCH_PATH has no defined behaviour for a relative
// one.
TLibrary::TLibrary(const std::string& path)
    // The DLL's own dependencies are looked for beside it, in the system directory.
    : FModule(LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {
    if (!FModule) FFailure = FailedCallText("LoadLibraryExA(" + path + ")");
}

// Gives empty text when the directory cannot be had, which Load treats as a failure. A length of
// MAX_PATH or more means that the buffer was too small and holds no path. With
// C:\Windows\System32, length is 19 and HID.dll becomes C:\Windows\System32\HID.dll.
std::string SystemLibraryPath(const char* name) {
    char directory[MAX_PATH];
    const UINT length = GetSystemDirectoryA(directory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::string(directory, length) + "\\" + name;
}

TWinHidOs::TWinHidOs() : TWinHidOs(SystemLibraryPath("SetupApi.dll"), SystemLibraryPath("HID.dll")) {}

TWinHidOs::TWinHidOs(const std::string& setupApiPath, const std::string& hidPath) {
    FAvailable = Load(setupApiPath, hidPath);
    if (!FAvailable) {
        // Load may have filled part of the table before it failed. The table is cleared along with
        // the libraries, since its pointers would lead into modules this object no longer holds.
        FHid = TLibrary();
        FSetupApi = TLibrary();
        FApi = THidEntryPoints{};
        return;
    }
    FApi.HidD_GetHidGuid(&FInterfaceClassGuid);
}

TWinHidOs::~TWinHidOs() { StopWatching(); }

// All or nothing: the first library or entry point that is missing ends the load, and
// LoadFailure says which it was and why.
bool TWinHidOs::Load(const std::string& setupApiPath, const std::string& hidPath) {
    if (setupApiPath.empty() || hidPath.empty()) {
        FLoadFailure = FailedCallText("GetSystemDirectoryA");
        return false;
    }
    FSetupApi = TLibrary(setupApiPath);
    if (!(FSetupApi && FSetupApi.Resolve("SetupDiGetClassDevsA", FApi.SetupDiGetClassDevsA) &&
          FSetupApi.Resolve("SetupDiEnumDeviceInterfaces", FApi.SetupDiEnumDeviceInterfaces) &&
          FSetupApi.Resolve("SetupDiGetDeviceInterfaceDetailA", FApi.SetupDiGetDeviceInterfaceDetailA) &&
          FSetupApi.Resolve("SetupDiDestroyDeviceInfoList", FApi.SetupDiDestroyDeviceInfoList))) {
        FLoadFailure = FSetupApi.Failure();
        return false;
    }

    FHid = TLibrary(hidPath);
    if (!(FHid && FHid.Resolve("HidD_GetHidGuid", FApi.HidD_GetHidGuid) &&
          FHid.Resolve("HidD_GetAttributes", FApi.HidD_GetAttributes) &&
          FHid.Resolve("HidD_GetPreparsedData", FApi.HidD_GetPreparsedData) &&
          FHid.Resolve("HidD_FreePreparsedData", FApi.HidD_FreePreparsedData) &&
          FHid.Resolve("HidP_GetCaps", FApi.HidP_GetCaps) && FHid.Resolve("HidD_SetFeature", FApi.HidD_SetFeature))) {
        FLoadFailure = FHid.Failure();
        return false;
    }

    // kernel32 is in every process; it is only looked at, never loaded.
    const HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    // The one optional entry point: its absence does not fail the load, and Cancel tests the
    // pointer before using it.
    ResolveExport(kernel32, "CancelIo", FApi.CancelIo);
    return ResolveOrTell(kernel32, "CreateFileA", FApi.CreateFileA, FLoadFailure) &&
           ResolveOrTell(kernel32, "ReadFileEx", FApi.ReadFileEx, FLoadFailure) &&
           ResolveOrTell(kernel32, "SleepEx", FApi.SleepEx, FLoadFailure) &&
           ResolveOrTell(kernel32, "GetOverlappedResult", FApi.GetOverlappedResult, FLoadFailure);
}

void TWinHidOs::EnumerateInterfaces(const std::function<void(const THidInterface&)>& found) {
    if (!FAvailable) return;
    const TDeviceInfoList list(
        FApi, FApi.SetupDiGetClassDevsA(&FInterfaceClassGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (list.Get() == INVALID_HANDLE_VALUE) return;

    std::vector<DWORD> block;  // DWORD-aligned room for the detail record
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        // Running out of interfaces is reported as a failure too, so this is the loop's normal
        // end; any other error also ends the listing, keeping what was found so far.
        if (!FApi.SetupDiEnumDeviceInterfaces(list.Get(), nullptr, &FInterfaceClassGuid, index, &interfaceData)) break;

        SP_DEVINFO_DATA deviceInfo{};
        deviceInfo.cbSize = sizeof deviceInfo;
        DWORD needed = 0;
        // The first of two calls: without a buffer it is expected to fail with
        // ERROR_INSUFFICIENT_BUFFER and leave the record's size in needed. Nothing may come
        // between it and GetLastError.
        FApi.SetupDiGetDeviceInterfaceDetailA(list.Get(), &interfaceData, nullptr, 0, &needed, &deviceInfo);
        if (needed == 0 || GetLastError() != ERROR_INSUFFICIENT_BUFFER) continue;

        // Rounds up to whole DWORDs: needed = 101 gives 101 / 4 + 1 = 26 of them, 104 bytes. An
        // exact multiple gets one to spare.
        block.assign(needed / sizeof(DWORD) + 1, 0);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block.data());
        // The size of the record's fixed part in this process: 5 for 32-bit, 8 for 64-bit.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!FApi.SetupDiGetDeviceInterfaceDetailA(list.Get(), &interfaceData, detail, needed, nullptr, &deviceInfo))
            continue;
        const char* path = detail->DevicePath;
        // The path starts at offset 4, right after cbSize, whatever the padded size of the record:
        // needed = 101 leaves room for 97 characters. The bound keeps strnlen inside the record
        // even if no terminator is found.
        const std::size_t room = needed - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
        found(THidInterface{std::string(path, strnlen(path, room))});
    }
}

THidHandle TWinHidOs::Open(const std::string& path, THidAccess access) {
    DWORD desired = 0;
    DWORD flags = 0;
    switch (access) {
        case THidAccess::ReadWrite: desired = GENERIC_READ | GENERIC_WRITE; break;
        case THidAccess::NoAccess: break;
        // ReadFileEx needs a handle opened with FILE_FLAG_OVERLAPPED. The other modes go without
        // it, so calls on their handles return only when done.
        case THidAccess::OverlappedRead:
            desired = GENERIC_READ;
            flags = FILE_FLAG_OVERLAPPED;
            break;
    }
    return FromHandle(FApi.CreateFileA(path.c_str(), desired, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, flags, nullptr));
}

// The caller's value is stale afterwards and must not be closed again: Windows may already have
// given the same number to another handle.
void TWinHidOs::Close(THidHandle handle) { THandle(ToHandle(handle)).Reset(); }

bool TWinHidOs::GetAttributes(THidHandle handle, THidAttributes& attributes) {
    HIDD_ATTRIBUTES raw{};
    // Size is passed on as the caller set it. On failure attributes keeps its old content.
    raw.Size = attributes.Size;
    if (!FApi.HidD_GetAttributes(ToHandle(handle), &raw)) return false;
    attributes = {raw.Size, raw.VendorID, raw.ProductID, raw.VersionNumber};
    return true;
}

bool TWinHidOs::GetPreparsedData(THidHandle handle, THidParsedData& data) {
    PHIDP_PREPARSED_DATA raw = nullptr;
    if (!FApi.HidD_GetPreparsedData(ToHandle(handle), &raw)) return false;
    data = raw;
    return true;
}

void TWinHidOs::FreePreparsedData(THidParsedData data) {
    FApi.HidD_FreePreparsedData(static_cast<PHIDP_PREPARSED_DATA>(data));
}

THidCaps TWinHidOs::GetCaps(THidParsedData data) {
    HIDP_CAPS raw{};
    if (data != nullptr) FApi.HidP_GetCaps(static_cast<PHIDP_PREPARSED_DATA>(data), &raw);
    return {raw.Usage, raw.UsagePage, raw.InputReportByteLength, raw.OutputReportByteLength,
            raw.FeatureReportByteLength};
}

bool TWinHidOs::SetFeature(THidHandle handle, const std::uint8_t* report, std::uint32_t length) {
    // The driver only reads the buffer; the API merely lacks the const.
    return FApi.HidD_SetFeature(ToHandle(handle), const_cast<std::uint8_t*>(report), length) != FALSE;
}

std::unique_ptr<IHidOverlappedRead> TWinHidOs::NewRead(std::uint32_t length) {
    return std::make_unique<TWinOverlappedRead>(FApi, length);
}

bool TWinHidOs::StartWatching(IHidWatchWindow& window) {
    // A second call while a window exists is refused and leaves the first target in place. Below,
    // the target is set before the window is made, because WndProc uses it without a null check.
    if (!FAvailable || FWatchWindow) return false;
    // Top-level and never shown: only top-level windows receive the device-change broadcast.
    FWatchTarget = &window;
    FWatchWindow.Reset(CreateHiddenObjectWindow(kWatchClass, this, 0, WS_POPUP, nullptr));
    if (!FWatchWindow) return false;
    PostMessageA(FWatchWindow.Get(), WM_DEVICECHANGE, kDbtDevNodesChanged, static_cast<LPARAM>(kFirstScanParam));
    return true;
}

void TWinHidOs::StopWatching() {
    FWatchWindow.Reset();  // gone from the member first: its last messages go to the default
    FWatchTarget = nullptr;
}

// What the target answers goes back to Windows and counts there: zero for WM_QUERYENDSESSION, for
// one, refuses the end of the session.
LRESULT TWinHidOs::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return FWatchTarget->WatchWindowProc(message, wParam, lParam);
}
