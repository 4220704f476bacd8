#pragma once
// What serves the handles that programs open on one emulated device: it exists while the
// device is plugged in, and its end breaks every handle still open.
#include <memory>
#include <string>
#include <vector>

#include "BoxBehaviour.h"
#include "DeviceObject.h"
#include "IoLoop.h"

class HandleServer {
public:
    virtual ~HandleServer() = default;
    // The system object that the device's interface path links to.
    virtual const std::string& Target() const = 0;
    // Reports go to every handle open now, in order.
    virtual void Say(const std::vector<Report>& reports) = 0;
    // Every open handle breaks: its reads fail from then on.
    virtual void BreakHandles() = 0;
    // Every open handle dies without a word: its waiting reads wait on, its later requests fail.
    virtual void StrandHandles() = 0;
    virtual DeviceObject::Counts Count() const = 0;
};

// A device object of the Wine server, as a real device has: reads of a pulled or broken
// device fail with "device not connected", as on Windows. `name` differs between processes.
std::unique_ptr<HandleServer> ServeAsDeviceObject(const std::string& name, std::size_t reportLength,
                                                  std::size_t bufferedReports);

// Instances of a message-mode named pipe, which clients may only read: a device that refuses
// read and write opens, which a device object cannot be, since Wine tells a driver nothing
// of the access a handle asks for. Runs on the loop's thread.
std::unique_ptr<HandleServer> ServeAsLockedPipe(IoLoop& loop, const std::string& pipeName);
