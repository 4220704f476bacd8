#pragma once
// The monitor: the box protocol, the dialling sequence and the CRM link, free of any
// window system. The main window forwards its events here and shows what this decides
// through IMonitorView.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/DialOrigin.h"
#include "app/MonitorRecords.h"
#include "app/MonitorView.h"
#include "box/BoxPort.h"
#include "box/ChunkList.h"
#include "box/PendingOp.h"
#include "box/SystemErrors.h"
#include "common/Clock.h"
#include "crm/CrmLink.h"
#include "crm/Mailbox.h"
#include "crm/MailboxRecord.h"
#include "settings/Settings.h"
#include "settings/TelSettings.h"

// How the monitor took a number from a link or the command line.
enum class TLinkDialResult {
    Taken,    // dialled, or waiting for a box; the log and the CRM tell how it goes
    Refused,  // no valid number: the invalid-number text says so
};

class TMonitor : public IBoxEvents {
public:
    // How long a number from a link waits for a box to dial it through: a box is claimed
    // within a second of its plugging or of the program's start.
    static constexpr std::uint32_t kLinkBoxWaitMs = 5000;

    // newMailbox makes the CRM mailbox at start; without it nothing reaches a CRM. box is where
    // the box is looked for; without it no box is ever seen. settings is where the outside-line
    // number, the signal level and the autostart value are kept; without it nothing is kept.
    // clock tells how long a request of the CRM has waited. records keep the calls and dials
    // and everything the log window would show, whether or not it is shown.
    TMonitor(IMonitorView& view, ISystemErrors& errors, TMailboxFactory newMailbox = {},
             std::unique_ptr<IBoxPort> box = nullptr, ISettings* settings = nullptr, TClock clock = SteadyNow,
             TMonitorRecords records = {});
    ~TMonitor() override;
    TMonitor(const TMonitor&) = delete;
    TMonitor& operator=(const TMonitor&) = delete;

    // Start-up and close of the program. An exception ends Start at the failing step; the
    // steps before it stay done.
    void Start();
    void Close();
    // A request to close the program (the main window's close message, the exit command). A
    // scan or the held box's return may be waiting further down the stack, and a close inside
    // them would free what they are working on: the request is then asked for again through
    // the view, to come back once they have returned. True when Close ran, so the window goes.
    bool RequestClose();
    bool CloseMustWait() const;

    // What the box port tells of the held box.
    void BoxArrived() override;
    void BoxGone(bool anotherHeld) override;
    void BoxReport(std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) override;
    void BoxReadError(std::uint32_t error) override;

    // Dials through the held box: a number, or an outside-line number, a comma and the rest.
    // The journal gets one line for the request once it has ended.
    void Dial(const std::string& text, TDialOrigin origin);
    // A number a person asked for through a link or the command line. It is cleaned first
    // (DialNumber.h), then dialled as a CRM's request is, outside-line number first. The log
    // window comes up, as for the dial test: it tells the person to lift the handset. With no
    // box held, the number waits kLinkBoxWaitMs for one.
    TLinkDialResult DialFromLink(const std::string& number);
    // The wait for a box to dial a link's number through ended.
    void OnLinkBoxWaitTimer();
    // The hang-up timer fired.
    void OnHangUpTimer();
    // The wait for the box's answer to the pending operation ended.
    void OnReplyTimer();
    // The CRM wrote into the mailbox.
    void HandleMailboxChange();
    // The mailbox's retry timer fired: what waited for the CRM's mutex is tried again.
    void OnMailboxRetryTimer();
    // The system resumed from sleep or hibernation.
    void SystemResumed();

    // The tray menu's commands.
    void TestIncomingCall();
    void TestDial();
    void EditOutsideLineNumber();
    void EditSignalLevel();
    void ShowLogWindow();
    void ShowCallJournal();
    void ShowHelp();
    void AskToExit();

    // What the monitor is doing, for the view and for tests.
    bool BoxPresent() const { return FBoxPresent; }
    TPendingOp PendingOperation() const { return FPendingOp; }
    const std::string& OutsideLineNumber() const { return FOutsideLineNumber; }

private:
    void SetBoxState(bool present);
    void ReportText(const std::string& text, bool doNotForward);
    void SendCallerNumber(const std::string& number);
    void HandleBoxLine(const std::string& line);
    void SendBoxCommand(const std::string& command, TPendingOp code);
    void AwaitReply(TPendingOp code);
    void EndPendingOp();
    void DialConfirmed();  // the box's "ATDOK"
    void DialStep(const std::string& text);
    void EndDial(TDialOutcome outcome, const std::string& detail);
    void RefuseDial(TDialOrigin origin, const std::string& text, const std::string& why);
    void LogLine(const std::string& text);
    void LogSettings();
    void WriteRecord(TRecordKind kind, const std::string& text);
    void HandleRequests();
    void HandleRequest(const std::string& text);
    void KeepMailboxRetrying();
    bool AwaitsAnswer() const;
    bool BoxHeld() const { return FBox && FBox->Held(); }
    void ScheduleHangUp();
    void CancelHangUp();
    void DialLinkNumber(const std::string& number);
    void DialWaitingLinkNumber();

    IMonitorView& FView;
    ISystemErrors& FErrors;
    TMailboxFactory FNewMailbox;
    TClock FClock;
    std::optional<TTelSettings> FSettings;
    TMonitorRecords FRecords;

    std::unique_ptr<IBoxPort> FBox;
    // Missing objects (a failed start-up step) are skipped rather than touched.
    std::optional<TChunkList> FChunks;     // the box's unfinished line
    std::uint32_t FLineReconnections = 0;  // the held box's reconnections when it last reported
    std::string FNextDial;                 // what to dial once the outside line is confirmed
    struct TDialRequest {
        TDialOrigin Origin;
        std::string Text;
    };
    std::optional<TDialRequest> FDial;  // the dial request under way, until its end is journalled
    TPendingOp FPendingOp = opNone;
    std::uint32_t FPendingOpReconnections = 0;  // the box's reconnections when its command went out
    bool FBoxPresent = false;
    std::string FOutsideLineNumber;                 // outside-line number, empty when none
    std::optional<TCrmLink> FCrm;                   // the CRM mailbox, kept until the program ends, never closed
    bool FMailboxRetrying = false;                  // the mailbox's retry timer runs
    bool FHangUpScheduled = false;                  // the hang-up timer runs
    bool FReplyTimerRunning = false;                // the wait for the box's answer runs
    bool FClosing = false;                          // Close has begun: no handler acts any more
    std::optional<std::string> FLinkNumberWaiting;  // a link's cleaned number, until a box comes
};
