#pragma once
// Port to the caller-ID box as the monitor sees it: one box held at a time, claimed when it
// comes and let go when it goes, a free second box taking over; commands go to it as feature
// reports, and its reports and read errors come back. The adapter is the HID layer
// (hid/HidBoxPort.h); the monitor's tests use a fake.
#include <cstdint>

// Told of the held box, on the main thread.
class IBoxEvents {
public:
    virtual ~IBoxEvents() = default;
    // A box is held now where none was.
    virtual void BoxArrived() = 0;
    // The held box went. anotherHeld: a free box that was listed is held in its place now.
    virtual void BoxGone(bool anotherHeld) = 0;
    // One input report of the held box, its ID apart from its data.
    virtual void BoxReport(std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) = 0;
    // A read of the held box failed, with the system's reason; the box stays held.
    virtual void BoxReadError(std::uint32_t error) = 0;
};

class IBoxPort {
public:
    virtual ~IBoxPort() = default;

    // Starts looking for boxes; events hears of the held box from then on. The first look
    // runs later, from the message loop.
    virtual void Open(IBoxEvents& events) = 0;
    // Lets go of the held box and stops looking; events hears nothing more.
    virtual void Close() = 0;

    // The system resumed from sleep: the held box may have lost its handles while it stayed
    // plugged, and boxes may have come or gone meanwhile. Its handles are tried and opened anew
    // when dead, and the boxes are looked for again.
    virtual void AfterResume() = 0;

    virtual bool Held() const = 0;
    // The held box's answers are read now: false while another program holds it or it is
    // away for a moment.
    virtual bool Readable() const = 0;
    // Writes one feature report to the held box (byte 0 is the report ID). False when there
    // is none, it cannot be opened or it refuses the report; the reason is then the system's
    // last error (ISystemErrors::LastError). Only a report that failed because the handle is
    // dead is sent again, through a handle opened anew.
    virtual bool SendReport(const std::uint8_t* report, std::uint32_t length) = 0;
    // How often the held box's handles were found dead and opened anew: it was pulled and put
    // back under the same path. A command sent before that is never answered.
    virtual std::uint32_t Reconnections() const = 0;
    // A scan or the held box's return runs further down the stack: what they work on must
    // not be freed now.
    virtual bool Busy() const = 0;
};
