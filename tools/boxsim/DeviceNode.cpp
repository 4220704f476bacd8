#include "DeviceNode.h"

#include <windows.h>
#include <dbt.h>
#include <setupapi.h>
#include <winternl.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

extern "C" NTSTATUS NTAPI NtCreateSymbolicLinkObject(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PUNICODE_STRING);

namespace {

constexpr GUID HidInterfaceGuid = {0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr GUID HidDeviceClass = {0x745a17a0, 0x74d3, 0x11d0, {0xb6, 0xfe, 0x00, 0xa0, 0xc9, 0x0f, 0x57, 0xda}};
constexpr char HidInterfaceKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{4d1e55b2-f16f-11cf-88cb-001111000030}\\";
constexpr ACCESS_MASK SymbolicLinkAllAccess = 0xF0001;

[[noreturn]] void Fail(const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "%s failed (error %lu)", what, GetLastError());
    throw std::runtime_error(text);
}

class DeviceInfoSet {
public:
    DeviceInfoSet() : set_(SetupDiCreateDeviceInfoList(&HidDeviceClass, nullptr)) {
        if (set_ == INVALID_HANDLE_VALUE) Fail("SetupDiCreateDeviceInfoList");
    }
    ~DeviceInfoSet() { SetupDiDestroyDeviceInfoList(set_); }
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
    HDEVINFO Get() const { return set_; }

private:
    HDEVINFO set_;
};

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

UNICODE_STRING Counted(std::wstring& text) {
    const auto bytes = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    return UNICODE_STRING{bytes, bytes, text.data()};
}

// The path without its leading \\?\ , which is how the object and registry names spell it.
std::string PathTail(const std::string& path) { return path.substr(4); }

// Another program's hold on a device. Wine enforces share modes on files only, not on device
// objects; and it opens a name of \??\ as the file of that name in the prefix's dosdevices
// folder, when there is one, before it follows a link of that name. So a file there under the
// interface's name, open for reading, writing and deleting and shared with nobody, is what
// opens of the interface path meet while the device is held.

// The prefix's dosdevices folder, as an NT name ending in '\': Wine's C: drive is its entry c:.
std::wstring DosDevicesFolder() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    using UnixName = char*(CDECL*)(LPCWSTR);
    using DosName = WCHAR*(CDECL*)(LPCSTR);
    const auto unixName =
        reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    const auto dosName =
        reinterpret_cast<DosName>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")));
    if (!unixName || !dosName) throw std::runtime_error("holding a device needs Wine");
    char* drive = unixName(L"C:\\");
    if (!drive) throw std::runtime_error("Wine does not tell where drive C: is");
    std::string folder = drive;  // <prefix>/dosdevices/c:/
    HeapFree(GetProcessHeap(), 0, drive);
    if (folder.size() < 4 || folder.compare(folder.size() - 4, 4, "/c:/") != 0) {
        throw std::runtime_error("drive C: is not in a dosdevices folder: " + folder);
    }
    folder.resize(folder.size() - 3);
    WCHAR* dos = dosName(folder.c_str());
    if (!dos) throw std::runtime_error("Wine gives no Windows name for " + folder);
    std::wstring name = dos;
    HeapFree(GetProcessHeap(), 0, dos);
    if (name.rfind(L"\\\\?\\", 0) == 0) name.erase(0, 4);  // \\?\unix\... when there is no drive for it
    if (name.empty() || name.back() != L'\\') name += L'\\';
    return L"\\??\\" + name;
}

struct RenameRequest {
    BOOLEAN ReplaceIfExists;
    HANDLE RootDirectory;
    ULONG FileNameLength;
    WCHAR FileName[1];
};

// Registers the node, or opens it when it is there already: SetupAPI removes a node's key
// before its interface's, and a program listing the devices in between makes the node's key
// again for the interface it still finds. Until that program has written the node's class
// into the key, SetupAPI takes the key for no node (as it does the key of a node made but
// never registered); such a key is removed, and false returned, so that the caller tries again.
bool FindOrMake(HDEVINFO set, const char* id, SP_DEVINFO_DATA& device) {
    if (SetupDiCreateDeviceInfoA(set, id, &HidDeviceClass, nullptr, nullptr, 0, &device)) {
        if (!SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr)) Fail("SetupDiRegisterDeviceInfo");
        return true;
    }
    if (GetLastError() != ERROR_DEVINST_ALREADY_EXISTS) Fail("SetupDiCreateDeviceInfoA");
    if (SetupDiOpenDeviceInfoA(set, id, nullptr, 0, &device)) return true;
    if (GetLastError() != ERROR_NO_SUCH_DEVINST) Fail("SetupDiOpenDeviceInfoA of a node that already existed");
    const std::string key = std::string("SYSTEM\\CurrentControlSet\\Enum\\") + id;
    const LONG removed = RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());  // such a key has values only
    if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) {
        SetLastError(static_cast<DWORD>(removed));
        Fail("removing a half-made node");
    }
    return false;
}

}  // namespace

DeviceNode::DeviceNode(std::uint16_t vendorId, std::uint16_t productId, const std::string& instance) {
    char id[128];
    std::snprintf(id, sizeof id, "HID\\VID_%04X&PID_%04X\\%s", vendorId, productId, instance.c_str());

    DeviceInfoSet set;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // Each round that meets a half-made node removes it; another one may be made meanwhile.
    constexpr int Rounds = 10;
    for (int round = 1; !FindOrMake(set.Get(), id, device); ++round) {
        if (round == Rounds) throw std::runtime_error(std::string("node ") + id + " stayed half-made");
    }
    SP_DEVICE_INTERFACE_DATA deviceInterface{};
    deviceInterface.cbSize = sizeof deviceInterface;
    if (!SetupDiCreateDeviceInterfaceA(set.Get(), &device, &HidInterfaceGuid, nullptr, 0, &deviceInterface)) {
        Fail("SetupDiCreateDeviceInterfaceA");
    }
    DWORD needed = 0;
    SetupDiGetDeviceInterfaceDetailA(set.Get(), &deviceInterface, nullptr, 0, &needed, nullptr);
    std::vector<char> block(needed + sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block.data());
    detail->cbSize = sizeof *detail;
    if (!SetupDiGetDeviceInterfaceDetailA(set.Get(), &deviceInterface, detail, static_cast<DWORD>(block.size()),
                                          nullptr, nullptr)) {
        Fail("SetupDiGetDeviceInterfaceDetailA");
    }
    path_ = detail->DevicePath;
    id_ = id;
}

DeviceNode::~DeviceNode() {
    Unplug();
    // The node goes from the registry too, so that emulated devices do not pile up in the
    // prefix and slow every later enumeration.
    try {
        DeviceInfoSet set;
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (SetupDiOpenDeviceInfoA(set.Get(), id_.c_str(), nullptr, 0, &device))
            SetupDiRemoveDevice(set.Get(), &device);
    } catch (const std::exception&) {
    }
}

void DeviceNode::Plug(const std::string& targetObject) {
    std::wstring linkName = L"\\??\\" + Wide(PathTail(path_));
    std::wstring target = Wide(targetObject);
    UNICODE_STRING name = Counted(linkName);
    UNICODE_STRING targetName = Counted(target);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    HANDLE link = nullptr;
    const NTSTATUS status = NtCreateSymbolicLinkObject(&link, SymbolicLinkAllAccess, &attributes, &targetName);
    if (status != 0) {
        char text[160];
        std::snprintf(text, sizeof text, "NtCreateSymbolicLinkObject failed (status %08lX)",
                      static_cast<unsigned long>(status));
        throw std::runtime_error(text);
    }
    link_ = WinHandle(link);
    if (!SetLinked(true)) {
        link_.Reset();
        throw std::runtime_error("marking the deviceInterface present failed");
    }
}

void DeviceNode::Unplug() {
    LetGo();
    if (!link_.Valid()) return;
    SetLinked(false);
    link_.Reset();
}

bool DeviceNode::SetLinked(bool linked) {
    // The key is volatile: a present mark never outlives the Wine session that made it.
    const std::string key = HidInterfaceKey + std::string("##?#") + PathTail(path_) + "\\#\\Control";
    HKEY control = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr,
                        &control, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD value = linked ? 1 : 0;
    const LONG result =
        RegSetValueExA(control, "Linked", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(control);
    return result == ERROR_SUCCESS;
}

void BroadcastDeviceNodesChanged() { PostMessageA(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0); }

void DeviceNode::Hold() {
    if (Held()) throw std::runtime_error("held already");
    // Wine looks the name up in lower case.
    std::string name = PathTail(path_);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::wstring file = DosDevicesFolder() + Wide(name);
    UNICODE_STRING fileName = Counted(file);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &fileName, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE holder = nullptr;
    // Deleted with its last handle, so that no hold outlives this process.
    const NTSTATUS status = NtCreateFile(
        &holder, GENERIC_READ | GENERIC_WRITE | DELETE | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
        0, FILE_CREATE, FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_DELETE_ON_CLOSE, nullptr, 0);
    if (status != 0) {
        char text[160];
        std::snprintf(text, sizeof text, "holding the device failed (status %08lX)",
                      static_cast<unsigned long>(status));
        throw std::runtime_error(text);
    }
    holder_ = WinHandle(holder);
}

void DeviceNode::Release() {
    if (!Held()) throw std::runtime_error("not held");
    if (!LetGo()) throw std::runtime_error("letting go of the device failed");
}

// The file leaves the path's way at once, under a name of its own; a handle opened on it
// while it was held may keep it a while, and it goes with the last of them.
bool DeviceNode::LetGo() {
    if (!Held()) return true;
    static std::atomic<unsigned> letGo{0};
    const std::wstring aside = DosDevicesFolder() + L"boxsim-let-go." + std::to_wstring(GetCurrentProcessId()) + L"." +
                               std::to_wstring(++letGo);
    std::vector<char> block(sizeof(RenameRequest) + aside.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<RenameRequest*>(block.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<ULONG>(aside.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, aside.data(), rename->FileNameLength);
    IO_STATUS_BLOCK io{};
    if (NtSetInformationFile(holder_.Get(), &io, rename, static_cast<ULONG>(block.size()), FileRenameInformation) !=
        0) {
        return false;
    }
    holder_.Reset();
    return true;
}
