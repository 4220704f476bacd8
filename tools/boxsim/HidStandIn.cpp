// The stand-in HID.dll that boxsim installs into a Wine prefix: the HID calls the
// program makes, answered for the emulated devices through the emulator's service pipe.
// Every other device is passed on to Wine's own HID.dll, which `boxsim install` puts
// beside the stand-in as hidwine.dll; without it, other devices are refused with
// ERROR_NOT_SUPPORTED.
#include <windows.h>
#include <winternl.h>
// MinGW-w64's HID headers declare C functions without extern "C" themselves.
extern "C" {
#include <hidsdi.h>
// After hidsdi.h, which brings the usage types it needs.
#include <hidpi.h>
}

#include <cstring>
#include <optional>
#include <string>

#include "BoxsimWire.h"

namespace {

constexpr GUID HidInterfaceGuid = {0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr char PreparsedMagic[8] = {'B', 'O', 'X', 'S', 'I', 'M', 'P', 'D'};
constexpr DWORD ServiceTimeoutMs = 5000;

// Wine's own HID.dll, loaded by full path from the system directory on first use.
class WineHid {
public:
    static const WineHid& Get() {
        static const WineHid instance;
        return instance;
    }
    decltype(&HidD_GetAttributes) GetAttributes = nullptr;
    decltype(&HidD_GetPreparsedData) GetPreparsedData = nullptr;
    decltype(&HidD_FreePreparsedData) FreePreparsedData = nullptr;
    decltype(&HidP_GetCaps) GetCaps = nullptr;
    decltype(&HidD_SetFeature) SetFeature = nullptr;
    bool Loaded() const { return GetAttributes && GetPreparsedData && FreePreparsedData && GetCaps && SetFeature; }

private:
    WineHid() {
        char path[MAX_PATH];
        const UINT length = GetSystemDirectoryA(path, MAX_PATH);
        if (length == 0 || length + sizeof "\\hidwine.dll" > MAX_PATH) return;
        std::strcat(path, "\\hidwine.dll");
        HMODULE library = LoadLibraryA(path);
        if (!library) return;
        Resolve(library, "HidD_GetAttributes", GetAttributes);
        Resolve(library, "HidD_GetPreparsedData", GetPreparsedData);
        Resolve(library, "HidD_FreePreparsedData", FreePreparsedData);
        Resolve(library, "HidP_GetCaps", GetCaps);
        Resolve(library, "HidD_SetFeature", SetFeature);
    }
    template <typename Function>
    static void Resolve(HMODULE library, const char* name, Function& function) {
        function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    }
};

// Runs `call` on Wine's own HID.dll, or fails with ERROR_NOT_SUPPORTED without it.
template <typename Call>
BOOLEAN PassOn(Call call) {
    const WineHid& wine = WineHid::Get();
    if (!wine.Loaded()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    return call(wine);
}

struct EmulatedDevice {
    std::string server;
    std::string device;
    bool held = false;          // met through the file of another program's hold
    bool deviceObject = false;  // a handle of its device object, which can die
};

struct Preparsed {
    char magic[8];
    HIDP_CAPS caps;
};

// The emulated device named by the object a handle is open on: \Device\boxsim.<pid>.<server>.<device>,
// a locked device's pipe \Device\NamedPipe\boxsim\<server>\<device>, or the file of a held
// device, ...\dosdevices\hid#vid_vvvv&pid_pppp#<server>&<device>#{...}.
std::optional<EmulatedDevice> DeviceNamed(const std::string& object) {
    const auto after = [&object](const std::string& prefix) -> std::optional<std::string> {
        if (object.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
        return object.substr(prefix.size());
    };
    std::optional<EmulatedDevice> device;
    if (const auto rest = after(std::string("\\Device\\") + boxsim::DeviceObjectPrefix)) {
        const auto first = rest->find('.');
        const auto second = first == std::string::npos ? first : rest->find('.', first + 1);
        if (second != std::string::npos)
            device = EmulatedDevice{rest->substr(first + 1, second - first - 1), rest->substr(second + 1), false, true};
    } else if (const auto pipe = after(std::string("\\Device\\NamedPipe\\") + boxsim::DevicePipePrefix)) {
        const auto slash = pipe->find('\\');
        if (slash != std::string::npos) device = EmulatedDevice{pipe->substr(0, slash), pipe->substr(slash + 1)};
    } else if (const auto folder = object.rfind(boxsim::HeldFileFolder); folder != std::string::npos) {
        const std::string file = object.substr(folder + std::strlen(boxsim::HeldFileFolder));
        const auto ids = file.find('#');
        const auto instance = ids == std::string::npos ? ids : file.find('#', ids + 1);
        const auto end = instance == std::string::npos ? instance : file.find('#', instance + 1);
        const auto amp = end == std::string::npos ? end : file.find('&', instance + 1);
        if (file.rfind("hid#", 0) == 0 && amp < end) {
            device = EmulatedDevice{file.substr(instance + 1, amp - instance - 1), file.substr(amp + 1, end - amp - 1),
                                    true};
        }
    }
    if (device && (device->server.empty() || device->device.empty() || device->device.size() > boxsim::MaxNameLength)) {
        return std::nullopt;
    }
    return device;
}

// The emulated device behind a handle, from the name of the object it is open on.
std::optional<EmulatedDevice> DeviceBehind(HANDLE handle) {
    alignas(UNICODE_STRING) unsigned char buffer[2048];
    ULONG length = 0;
    if (NtQueryObject(handle, ObjectNameInformation, buffer, sizeof buffer, &length) != 0) return std::nullopt;
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer);
    std::string narrow;
    for (USHORT i = 0; i < name->Length / sizeof(WCHAR); ++i) {
        const WCHAR c = name->Buffer[i];
        if (c > 0x7E) return std::nullopt;
        narrow += static_cast<char>(c);
    }
    return DeviceNamed(narrow);
}

// The device's answer to a request on the handle itself: a handle that died (its device was
// pulled, dropped off the bus, or lost its handles in the system's sleep) fails every call,
// as a HID driver fails it, whatever the emulator would say of the device.
bool HandleDied(const EmulatedDevice& device, HANDLE handle) {
    if (!device.deviceObject) return false;
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD got = 0;
    BOOL done = DeviceIoControl(handle, boxsim::HandleProbeControlCode, nullptr, 0, nullptr, 0, &got, &overlapped);
    if (!done && GetLastError() == ERROR_IO_PENDING) done = GetOverlappedResult(handle, &overlapped, &got, TRUE);
    const DWORD error = done ? 0 : GetLastError();
    if (overlapped.hEvent) CloseHandle(overlapped.hEvent);
    if (error != ERROR_DEVICE_NOT_CONNECTED) return false;
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return true;
}

// One exchange with the emulator; false with the thread's last error set on failure.
bool Ask(const EmulatedDevice& device, boxsim::ServiceRequest& request, boxsim::ServiceReply& reply) {
    std::memcpy(request.device, device.device.c_str(), device.device.size() + 1);
    const std::string pipe = std::string("\\\\.\\pipe\\") + boxsim::ServicePipePrefix + device.server;
    DWORD got = 0;
    if (!CallNamedPipeA(pipe.c_str(), &request, sizeof request, &reply, sizeof reply, &got, ServiceTimeoutMs)) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return false;
    }
    if (got != sizeof reply) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    if (reply.error != 0) {
        SetLastError(reply.error);
        return false;
    }
    return true;
}

bool Identify(const EmulatedDevice& device, boxsim::ServiceReply& reply) {
    boxsim::ServiceRequest request{};
    request.op = boxsim::ServiceOp::Identify;
    return Ask(device, request, reply);
}

const Preparsed* Valid(PHIDP_PREPARSED_DATA data) {
    const auto* preparsed = reinterpret_cast<const Preparsed*>(data);
    if (!preparsed || std::memcmp(preparsed->magic, PreparsedMagic, sizeof PreparsedMagic) != 0) return nullptr;
    return preparsed;
}

}  // namespace

extern "C" {

__declspec(dllexport) void WINAPI HidD_GetHidGuid(LPGUID guid) { *guid = HidInterfaceGuid; }

__declspec(dllexport) BOOLEAN WINAPI HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) {
    const auto emulated = DeviceBehind(device);
    if (!emulated) return PassOn([&](const WineHid& wine) { return wine.GetAttributes(device, attributes); });
    if (HandleDied(*emulated, device)) return FALSE;
    boxsim::ServiceReply reply{};
    if (!Identify(*emulated, reply)) return FALSE;
    attributes->VendorID = reply.vendorId;
    attributes->ProductID = reply.productId;
    attributes->VersionNumber = reply.versionNumber;
    return TRUE;
}

__declspec(dllexport) BOOLEAN WINAPI HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data) {
    const auto emulated = DeviceBehind(device);
    if (!emulated) return PassOn([&](const WineHid& wine) { return wine.GetPreparsedData(device, data); });
    if (HandleDied(*emulated, device)) return FALSE;
    boxsim::ServiceReply reply{};
    if (!Identify(*emulated, reply)) return FALSE;
    auto* preparsed = static_cast<Preparsed*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Preparsed)));
    if (!preparsed) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::memcpy(preparsed->magic, PreparsedMagic, sizeof PreparsedMagic);
    preparsed->caps.UsagePage = reply.usagePage;
    preparsed->caps.Usage = reply.usage;
    preparsed->caps.InputReportByteLength = reply.inputReportLength;
    preparsed->caps.OutputReportByteLength = reply.outputReportLength;
    preparsed->caps.FeatureReportByteLength = reply.featureReportLength;
    preparsed->caps.NumberLinkCollectionNodes = 1;
    *data = reinterpret_cast<PHIDP_PREPARSED_DATA>(preparsed);
    return TRUE;
}

__declspec(dllexport) BOOLEAN WINAPI HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data) {
    if (!Valid(data)) return PassOn([&](const WineHid& wine) { return wine.FreePreparsedData(data); });
    return HeapFree(GetProcessHeap(), 0, data) ? TRUE : FALSE;
}

__declspec(dllexport) NTSTATUS WINAPI HidP_GetCaps(PHIDP_PREPARSED_DATA data, PHIDP_CAPS caps) {
    const Preparsed* preparsed = Valid(data);
    if (!preparsed) {
        const WineHid& wine = WineHid::Get();
        return wine.Loaded() ? wine.GetCaps(data, caps) : HIDP_STATUS_INVALID_PREPARSED_DATA;
    }
    *caps = preparsed->caps;
    return HIDP_STATUS_SUCCESS;
}

__declspec(dllexport) BOOLEAN WINAPI HidD_SetFeature(HANDLE device, PVOID report, ULONG length) {
    const auto emulated = DeviceBehind(device);
    if (!emulated) return PassOn([&](const WineHid& wine) { return wine.SetFeature(device, report, length); });
    // The emulated devices take feature reports from handles with write access only. Windows's
    // HID driver asks no access for them, and a device that another program holds takes them
    // from the handles without access that are all it leaves to others.
    PUBLIC_OBJECT_BASIC_INFORMATION basic{};
    ULONG got = 0;
    if (!emulated->held && NtQueryObject(device, ObjectBasicInformation, &basic, sizeof basic, &got) == 0 &&
        !(basic.GrantedAccess & FILE_WRITE_DATA)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (HandleDied(*emulated, device)) return FALSE;
    if (!report || length == 0 || length > boxsim::MaxReportLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    boxsim::ServiceRequest request{};
    request.op = boxsim::ServiceOp::SetFeature;
    request.reportLength = static_cast<std::uint8_t>(length);
    std::memcpy(request.report, report, length);
    boxsim::ServiceReply reply{};
    return Ask(*emulated, request, reply) ? TRUE : FALSE;
}

}  // extern "C"
