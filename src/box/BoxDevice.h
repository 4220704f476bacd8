#pragma once
// Port to the claimed box's command side.
//
// WriteFeatureReport writes one feature report (byte 0 is the report ID), opening the
// device first when needed. It returns false when the device cannot be opened or refuses
// the report; the reason is then the system's last error (ISystemErrors::LastError). Only a
// report that failed because the handle is dead is sent again, through a handle opened
// anew; a refused or timed-out report is not repeated.
//
// Reconnections counts how often the box's handles were found dead and opened anew: the box
// was pulled and put back under the same path. A command sent before that is never answered.
#include <cstdint>

class IBoxDevice {
public:
    virtual ~IBoxDevice() = default;
    virtual bool WriteFeatureReport(const std::uint8_t* report, std::uint32_t length) = 0;
    virtual std::uint32_t Reconnections() const = 0;
};
