#pragma once
// Whether a program reads a box that boxsim emulates in this process. A box's reports reach
// only the handles open on it, and a read waiting on one shows that it is the reader's, not
// a scan's short look at the box. For targets that link boxsim's emulator.
#include <string>

#include "Emulator.h"
#include "WaitUntil.h"

inline bool IsBeingRead(Emulator& boxes, const std::string& box) { return boxes.Status(box).readingHandles > 0; }

// Until another process reads the box; false when the deadline has passed first.
inline bool AwaitReading(Emulator& boxes, const std::string& box, DWORD timeoutMs = kPatience) {
    return WaitUntil([&] { return IsBeingRead(boxes, box); }, timeoutMs);
}
