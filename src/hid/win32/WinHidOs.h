#pragma once
// The system's HID support: SetupApi.dll and HID.dll loaded at run time from the system
// directory (never through the search path), the device file calls looked up in kernel32,
// and the hidden watch window that receives the system's device-change broadcasts.
#include <windows.h>
#include <setupapi.h>

#include <functional>
#include <string>
#include <utility>

#include "common/win32/Handles.h"
#include "common/win32/SystemCalls.h"
#include "common/win32/WindowsError.h"
#include "hid/HidOs.h"
#include "hid/win32/HidApi.h"

// Looks up an export; when it is missing, failure tells the look-up that failed.
template <typename Function>
bool ResolveOrTell(HMODULE module, const char* name, Function& fn, std::string& failure) {
    if (ResolveExport(module, name, fn)) return true;
    failure = FailedCallText("GetProcAddress(" + std::string(name) + ")");
    return false;
}

// A library loaded by full path, released when it goes.
class TLibrary {
public:
    TLibrary() = default;
    explicit TLibrary(const std::string& path);

    HMODULE Module() const { return FModule.Get(); }
    explicit operator bool() const { return FModule.Valid(); }
    // An entry point, or false with the failed look-up's text in Failure().
    template <typename Function>
    bool Resolve(const char* name, Function& fn) {
        return ResolveOrTell(Module(), name, fn, FFailure);
    }
    // What the last load or look-up that failed said; empty when none did.
    const std::string& Failure() const { return FFailure; }

private:
    TModule FModule;
    std::string FFailure;
};

// The full path of a library in the system directory.
std::string SystemLibraryPath(const char* name);

// Every entry point, resolved in one place: all of them or none.
struct THidEntryPoints {
    decltype(&::SetupDiGetClassDevsA) SetupDiGetClassDevsA = nullptr;
    decltype(&::SetupDiEnumDeviceInterfaces) SetupDiEnumDeviceInterfaces = nullptr;
    decltype(&::SetupDiGetDeviceInterfaceDetailA) SetupDiGetDeviceInterfaceDetailA = nullptr;
    decltype(&::SetupDiDestroyDeviceInfoList) SetupDiDestroyDeviceInfoList = nullptr;
    HidD_GetHidGuid_t HidD_GetHidGuid = nullptr;
    HidD_GetAttributes_t HidD_GetAttributes = nullptr;
    HidD_GetPreparsedData_t HidD_GetPreparsedData = nullptr;
    HidD_FreePreparsedData_t HidD_FreePreparsedData = nullptr;
    HidP_GetCaps_t HidP_GetCaps = nullptr;
    HidD_SetFeature_t HidD_SetFeature = nullptr;
    decltype(&::CreateFileA) CreateFileA = nullptr;
    decltype(&::ReadFileEx) ReadFileEx = nullptr;
    decltype(&::SleepEx) SleepEx = nullptr;
    decltype(&::GetOverlappedResult) GetOverlappedResult = nullptr;
    decltype(&::CancelIo) CancelIo = nullptr;  // optional: without it a pending read is not cancelled
};

class TWinHidOs : public IHidOs {
public:
    // The libraries of the system directory.
    TWinHidOs();
    // The two libraries by full path (a test's stand-ins).
    TWinHidOs(const std::string& setupApiPath, const std::string& hidPath);
    ~TWinHidOs() override;
    TWinHidOs(const TWinHidOs&) = delete;
    TWinHidOs& operator=(const TWinHidOs&) = delete;

    bool Available() const override { return FAvailable; }
    void EnumerateInterfaces(const std::function<void(const THidInterface&)>& found) override;
    THidHandle Open(const std::string& path, THidAccess access) override;
    void Close(THidHandle handle) override;
    bool GetAttributes(THidHandle handle, THidAttributes& attributes) override;
    bool GetPreparsedData(THidHandle handle, THidParsedData& data) override;
    void FreePreparsedData(THidParsedData data) override;
    THidCaps GetCaps(THidParsedData data) override;
    bool SetFeature(THidHandle handle, const std::uint8_t* report, std::uint32_t length) override;
    std::unique_ptr<IHidOverlappedRead> NewRead(std::uint32_t length) override;
    bool StartWatching(IHidWatchWindow& window) override;
    void StopWatching() override;

    HWND WatchWindow() const { return FWatchWindow.Get(); }
    HWND Window() const { return FWatchWindow.Get(); }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
    const TLibrary& HidLibrary() const { return FHid; }
    // Why the system's HID support is not available: the failed load or look-up; empty when it is.
    const std::string& LoadFailure() const { return FLoadFailure; }

private:
    bool Load(const std::string& setupApiPath, const std::string& hidPath);

    TLibrary FSetupApi;
    TLibrary FHid;
    THidEntryPoints FApi;
    bool FAvailable = false;
    std::string FLoadFailure;
    GUID FInterfaceClassGuid{};
    TWindowHandle FWatchWindow;
    IHidWatchWindow* FWatchTarget = nullptr;
};
