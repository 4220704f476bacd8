#pragma once
// The CRM's side of the mailbox: opens the monitor's mailbox by name, writes records as
// the CRM does (under the mutex, one broadcast from its own window) and collects the
// records the monitor announces.
#include <windows.h>

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>

#include "crm/win32/TFileMap.h"

// The named mailbox does not exist: no monitor runs in this log-on.
class EMailboxMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCrmPeer {
public:
    explicit TCrmPeer(const std::string& mapName = kCrmMailboxName);

    // Writes record (kind byte and text; the NUL is added) and broadcasts it.
    void Send(const std::string& record);
    // Forgets what was announced so far, sends record and waits for the next record.
    std::optional<std::string> Request(const std::string& record, DWORD timeoutMs);
    // The next record another process announced, waiting up to timeoutMs for one.
    std::optional<std::string> WaitForRecord(DWORD timeoutMs);
    // The slot as it is now.
    std::string Read() const { return FMailbox.ReadText(); }
    HWND Window() const { return FMailbox.Window(); }

private:
    // Runs the messages that have arrived, so that the mailbox's window sees the broadcasts.
    void DispatchPending();

    TFileMap FMailbox;
    std::deque<std::string> FReceived;
};
