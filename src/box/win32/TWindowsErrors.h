#pragma once
// The system's error codes and message texts: GetLastError and the system's message table.
#include "box/SystemErrors.h"

class TWindowsErrors : public ISystemErrors {
public:
    std::uint32_t LastError() const override;
    std::string MessageText(std::uint32_t code) const override;
};
