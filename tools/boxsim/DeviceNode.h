#pragma once
// The system's record of one emulated device: a HID device node with one HID interface,
// registered with SetupAPI, marked present or not, and its interface path linked to the
// object that serves it, so that CreateFileA on the path opens that object.
#include <cstdint>
#include <string>

#include "WinHandle.h"

class DeviceNode {
public:
    // Registers (or finds again) the node HID\VID_vvvv&PID_pppp\<instance> and its interface.
    // Throws std::runtime_error when SetupAPI refuses.
    DeviceNode(std::uint16_t vendorId, std::uint16_t productId, const std::string& instance);
    ~DeviceNode();
    DeviceNode(const DeviceNode&) = delete;
    DeviceNode& operator=(const DeviceNode&) = delete;

    const std::string& InterfacePath() const { return path_; }

    // Links the interface path to the object named `target` (e.g. \Device\...) and marks
    // the interface present.
    void Plug(const std::string& target);
    // Marks the interface absent and drops the link. Destruction also removes the node.
    void Unplug();

private:
    bool SetLinked(bool linked);

    std::string id_;
    std::string path_;
    WinHandle link_;
};

// Tells every top-level window that the device nodes changed, as Windows does.
void BroadcastDeviceNodesChanged();
