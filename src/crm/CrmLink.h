#pragma once
// The monitor's side of the CRM mailbox: its own records reach the CRM in the order they
// were made, each request of the CRM is acted on once and only while it is fresh, and the
// monitor never waits on the CRM without limit.
//
// The CRM's mutex is waited for kMutexWaitMs at most. A record that could not be written
// then is kept, with every later one behind it, and written by Retry (the monitor's retry
// timer, while Waiting) or at the CRM's next notice, whichever finds the mutex free first.
// At Close the records still kept wait kCloseWaitMs at most, all together.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/Clock.h"
#include "common/Events.h"
#include "crm/Mailbox.h"

class TCrmLink {
public:
    static constexpr std::uint32_t kMutexWaitMs = 150;           // each wait for the CRM's mutex
    static constexpr std::uint32_t kRetryPeriodMs = 100;         // between two tries of what waits
    static constexpr std::uint32_t kCloseWaitMs = 3000;          // for the last records at close
    static constexpr std::chrono::seconds kTakenRequestLife{5};  // a taken dial request's notice
    static constexpr std::size_t kMaxKeptRecords = 1000;         // then the oldest goes

    using TLog = std::function<void(const std::string& line)>;

    // log takes the lines that say why a request was not acted on or a record was dropped.
    TCrmLink(std::unique_ptr<IMailbox> mailbox, TClock clock, TLog log);

    // Opens the slot by name (throws as IMailbox::Open does). A request that waits in it was
    // written while no monitor ran: it is taken out and never acted on.
    void Open(const std::string& name, TNotifyEvent onChange);

    // The monitor's own record, written now or kept in order. False when it can never fit:
    // it is not written, and in its turn the slot is emptied (IMailbox::WriteOwnRecord).
    bool Write(const std::string& record);

    // The CRM announced a write: the kept records are written, requests that the monitor's
    // writes took out are ready unless they waited longer than kTakenRequestLife, and then
    // the slot's own request. False when the CRM holds the mutex: Retry takes it later.
    bool Noticed();
    // The next request to act on, oldest first.
    std::optional<std::string> NextRequest();

    // Writes the kept records; true when a notice's take that waited is done at last, and
    // its requests are ready.
    bool Retry();
    // Records or a notice's take wait for the mutex: Retry is due every kRetryPeriodMs.
    bool Waiting() const { return !FRecords.empty() || FTakeWaits; }

    // The last records wait kCloseWaitMs at most; what is still kept then is dropped.
    void Close();

private:
    struct TTakenRequest {
        std::string Text;
        std::chrono::steady_clock::time_point TakenAt;
    };

    bool Flush(std::uint32_t waitMs);
    bool WriteFront(std::uint32_t waitMs);
    bool Take(std::uint32_t waitMs);
    void DropLateRequests();
    void Distrust(TSlotHold hold);

    std::unique_ptr<IMailbox> FMailbox;
    TClock FClock;
    TLog FLog;
    std::deque<std::string> FRecords;  // own records not yet written, oldest first
    bool FRecordsDropped = false;      // since the kept records last ran out
    std::deque<TTakenRequest> FTaken;  // requests own writes took out, waiting for a notice
    std::deque<std::string> FReady;    // requests to act on now
    bool FTakeWaits = false;           // a notice's take found the mutex held
};
