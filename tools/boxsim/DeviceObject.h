#pragma once
// One emulated device served as a device object of the Wine server, the way a real HID
// device is served by its driver: programs open it, read its input reports with ReadFile,
// and see its reads fail with "device not connected" when it is pulled out or its handles
// break. Wine's kernel runs the driver's request loop on a thread of this process.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DeviceObject {
public:
    // The device object \Device\<name>, made on first use and kept for the process's life:
    // Wine has no safe way to delete one while handles may still be open on it, so a device
    // plugged again reuses its object. Throws std::runtime_error when Wine's kernel cannot
    // host it (not Wine, or a name the system refuses).
    static DeviceObject& Named(const std::string& name);

    // \Device\<name>: what the device's interface path links to.
    const std::string& ObjectName() const { return objectName_; }

    // Plugged in: new handles open and get each report said from then on, up to
    // `bufferedReports` unread ones each (the oldest are lost first). Handles of an earlier
    // plug stay broken. The counts start again.
    void Plug(std::size_t reportLength, std::size_t bufferedReports);
    // Pulled out: every handle breaks and new opens are refused.
    void Unplug();
    // Every open handle breaks: its pending and later reads fail with "device not
    // connected", as do its writes. New handles work.
    void BreakHandles();
    // Every open handle dies without a word, as a USB device's handles do when the system
    // resumes from sleep: the reads waiting on it wait on with nothing more to come, until they
    // are cancelled or the handle is closed; any later request on it fails with "device not
    // connected". New handles work.
    void StrandHandles();
    // Reports of the device's report length go to every open handle that is not broken, in order.
    void Say(const std::vector<std::vector<std::uint8_t>>& reports);

    struct Counts {
        int opens = 0;           // since the plug
        int openHandles = 0;     // open now and not broken
        int readingHandles = 0;  // of these, those with a read waiting for a report
        int unreadReports = 0;   // said and not read yet, over all of them
    };
    Counts Count() const;

    struct State;  // what the driver's dispatch routines work on

private:
    explicit DeviceObject(std::string name);

    std::string objectName_;
    std::unique_ptr<State> state_;
};
