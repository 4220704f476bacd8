#pragma once
// The real CallMonitor.exe with boxes emulated by boxsim in the test's own process, and
// the CRM's side of its mailbox.
#include <windows.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "RunningMonitor.h"
#include "TestBoxes.h"

inline const std::string kPresent = "\x02"
                                    "1";
inline const std::string kAbsent = "\x02"
                                   "0";

class MonitorWithBox : public RunningMonitor {
protected:
    std::string Ok(const std::string& command) { return Boxes.Ok(command); }
    std::vector<std::string> Log(const std::string& box) { return Boxes.Log(box); }
    // The next record the monitor writes. A box pulled out may first fail its reads, and
    // the CRM hears of that too; those texts are passed over.
    std::string NextRecord() {
        for (;;) {
            const std::string record = Peer->WaitForRecord(kPatience).value_or("(none)");
            if (record.rfind("\x04"
                             "READ ERROR",
                             0) != 0)
                return record;
        }
    }
    // The next record once a pulled box's records have ended with `last`. Like any CRM, this
    // side reads the slot when a notice arrives, and the read error's notice, handled late,
    // finds there the record that replaced the error: `last` once more.
    std::string NextRecordAfterPull(const std::string& last) {
        const std::string record = NextRecord();
        return record == last ? NextRecord() : record;
    }
    // Whether the monitor writes this record before it has been quiet for kPatience.
    bool Hears(const std::string& wanted) {
        while (const std::optional<std::string> record = Peer->WaitForRecord(kPatience))
            if (*record == wanted) return true;
        return false;
    }
    // Until the monitor has looked at the box: its scan opens each new box once.
    bool AwaitSeen(const std::string& name) {
        return AwaitStatus(name, "an open", [](const Emulator::DeviceStatus& status) { return status.opens > 0; });
    }
    // Until the monitor reads the box: a box's reports reach only the handles open on it, and
    // a read waiting on one shows that it is the reader's, not the scan's short look at the box.
    bool AwaitReading(const std::string& name) {
        return AwaitStatus(name, "a read",
                           [](const Emulator::DeviceStatus& status) { return status.readingHandles > 0; });
    }
    template <typename Condition>
    bool AwaitStatus(const std::string& name, const char* what, Condition holds) {
        if (WaitUntil([&] { return holds(Boxes.Status(name)); })) return true;
        ADD_FAILURE() << name << " never had " << what;
        return false;
    }

    TTestBoxes Boxes{"monitor" + std::to_string(GetCurrentProcessId())};
};
