#pragma once
// The system's record of one emulated device: a HID device node with one HID interface,
// registered with SetupAPI, marked present or not, and its interface path linked to the
// object that serves it, so that CreateFileA on the path opens that object. Another program
// may hold the device as well, with no notice to anyone.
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
    // Marks the interface absent and drops the link, ending a hold. Destruction also
    // removes the node.
    void Unplug();

    // Another program opens the interface for reading and writing and shares it with
    // nobody: from now on every open of the path that asks for read or write access fails
    // with a sharing violation (32), and opens without access work, as on Windows. Handles
    // opened before keep working. Nothing of the node changes. Throws std::runtime_error
    // when the device is held already or the hold cannot be set up.
    void Hold();
    // The other program lets go: new opens of the path reach the plugged object again.
    // Handles opened without access while it held the device keep working. Throws
    // std::runtime_error when the device is not held.
    void Release();
    bool Held() const { return holder_.Valid(); }

private:
    bool SetLinked(bool linked);
    bool LetGo();

    std::string id_;
    std::string path_;
    WinHandle link_;
    WinHandle holder_;
};

// Tells every top-level window that the device nodes changed, as Windows does.
void BroadcastDeviceNodesChanged();
