#pragma once
// The names and messages shared by the emulator and its stand-in HID.dll.
//
// Each emulated device is served by the device object \Device\boxsim.<pid>.<server>.<device>
// (a locked one, which refuses read and write opens, by the pipe
// \\.\pipe\boxsim\<server>\<device>); its interface path is linked to that object, so
// CreateFileA on the path opens it. While another program holds the device, opens of the path
// meet a file in the Wine prefix's dosdevices folder instead, named as the path in lower case
// (hid#vid_vvvv&pid_pppp#<server>&<device>#{...}). HID.dll finds the object's name from a handle and asks
// the emulator's service pipe \\.\pipe\boxsim-hid\<server> about the device in one
// request/reply exchange. Both sides use the same fixed layout (no pointers), so a
// 32-bit HID.dll can talk to a 64-bit emulator.
#include <cstdint>
#include <string>

namespace boxsim {

inline constexpr char DeviceObjectPrefix[] = "boxsim.";          // in \Device, then <pid>.<server>.<device>
inline constexpr char DevicePipePrefix[] = "boxsim\\";           // then <server>\<device>
inline constexpr char ServicePipePrefix[] = "boxsim-hid\\";      // then <server>
inline constexpr char ControlPipePrefix[] = "boxsim-control\\";  // then <server>
inline constexpr char HeldFileFolder[] = "\\dosdevices\\";       // then the path's name
inline constexpr std::size_t MaxNameLength = 48;
inline constexpr std::size_t MaxReportLength = 64;

// The device object's name without \Device\. Server and device names hold no '.'.
inline std::string DeviceObjectName(unsigned long processId, const std::string& server, const std::string& device) {
    return DeviceObjectPrefix + std::to_string(processId) + "." + server + "." + device;
}

// The request that HID.dll makes on a handle of a device object before it serves a call for
// it: the device answers it as a HID driver answers any request, so a handle that died
// fails it with "device not connected". CTL_CODE(FILE_DEVICE_UNKNOWN, 0x800, METHOD_NEITHER,
// FILE_ANY_ACCESS).
inline constexpr std::uint32_t HandleProbeControlCode = 0x00222003;

enum class ServiceOp : std::uint32_t { Identify = 1, SetFeature = 2 };

#pragma pack(push, 4)
struct ServiceRequest {
    ServiceOp op;
    char device[MaxNameLength + 1];
    std::uint8_t reportLength;
    std::uint8_t report[MaxReportLength];
};

struct ServiceReply {
    std::uint32_t error;  // a Windows error code; 0 when the request succeeded
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::uint16_t versionNumber;
    std::uint16_t usagePage;
    std::uint16_t usage;
    std::uint16_t inputReportLength;
    std::uint16_t outputReportLength;
    std::uint16_t featureReportLength;
};
#pragma pack(pop)

}  // namespace boxsim
