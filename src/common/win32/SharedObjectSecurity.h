#pragma once
// The security attributes of the named objects that the monitor shares with the CRM and
// with its own later starts (see common/SharedObjectAccess.h), for the process's user and
// this Windows.
#include <windows.h>

#include "common/win32/Handles.h"

class TSharedObjectSecurity {
public:
    TSharedObjectSecurity();
    TSharedObjectSecurity(const TSharedObjectSecurity&) = delete;
    TSharedObjectSecurity& operator=(const TSharedObjectSecurity&) = delete;

    // For CreateMutex and CreateFileMapping. nullptr when the descriptor could not be made:
    // the object then gets the process's default security, as it would without this.
    SECURITY_ATTRIBUTES* Attributes() { return FDescriptor ? &FAttributes : nullptr; }

private:
    TLocalMemory FDescriptor;
    SECURITY_ATTRIBUTES FAttributes{};
};
