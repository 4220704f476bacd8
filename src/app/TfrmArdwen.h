#pragma once
// The monitor: the box protocol, the dialling sequence and the CRM link, free of any
// window system. The main window forwards its events here and shows what this decides
// through IMonitorView.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/MonitorView.h"
#include "box/BoxDevice.h"
#include "box/ChunkList.h"
#include "box/PendingOp.h"
#include "box/SystemErrors.h"
#include "crm/Mailbox.h"
#include "crm/MailboxRecord.h"
#include "hid/HidDeviceController.h"
#include "settings/Settings.h"
#include "settings/TelSettings.h"

class TfrmArdwen {
public:
    static constexpr std::uint8_t kCommandReportId = 6;
    static constexpr const char* kHangUpCommand = "ATH\r\n";
    static constexpr const char* kStrongSignalCommand = "ATS\r\n";
    static constexpr const char* kWeakSignalCommand = "ATE\r\n";

    static constexpr std::uint16_t kBoxVendor = 0x0C70;
    static constexpr std::uint16_t kBoxProduct = 0x0000;

    // newMailbox makes the CRM mailbox when the window is created; without it the monitor
    // speaks to whatever FMailbox is set to. hid is the system the boxes are looked for in;
    // without its Os no box is ever seen. settings is where the outside-line number, the
    // signal level and the autostart value are kept; without it nothing is kept.
    TfrmArdwen(IMonitorView& view, ISystemErrors& errors, TMailboxFactory newMailbox = {}, THidPorts hid = {},
               ISettings* settings = nullptr);
    ~TfrmArdwen();
    TfrmArdwen(const TfrmArdwen&) = delete;
    TfrmArdwen& operator=(const TfrmArdwen&) = delete;

    // The main window's creation and close. An exception ends FormCreate at the failing
    // step; the steps before it stay done.
    void FormCreate(void* Sender);
    void FormClose(void* Sender);
    // A request to close the main window (its close message, the exit command). A scan or
    // the held box's return may be waiting further down the stack, and a close inside them
    // would free what they are working on: the request is then asked for again through the
    // view, to come back once they have returned. True when FormClose ran, so the window goes.
    bool RequestClose(void* Sender);
    bool CloseMustWait() const;

    // The three ways to the CRM.
    void SetBoxState(bool present);
    void ReportText(const std::string& text, bool doNotForward);
    void SendCallerNumber(const std::string& number);

    // Box attachment: the controller's arrival and removal events.
    void DeviceArrival(THidDevice* HidDev);
    void DeviceRemoval(THidDevice* HidDev);

    // Box replies.
    void DeviceData(THidDevice* HidDev, std::uint8_t ReportID, const std::uint8_t* Data, std::uint16_t Size);
    void HandleBoxLine(const std::string& line);
    void DeviceReadError(THidDevice* HidDev, std::uint32_t Error);

    // Box commands and dialling.
    void SendBoxCommand(const std::string& command, TPendingOp code);
    void Dial(const std::string& text);
    void DialConfirmed();  // the box's "ATDOK"
    void Timer1Timer();

    // CRM requests.
    void HandleMailboxChange(void* Sender);

    // The tray menu's entries: incoming-call test, dial test, show window, help, exit.
    void N4Click(void* Sender);
    void N7Click(void* Sender);
    void N9Click(void* Sender);
    void N1Click(void* Sender);
    void N3Click(void* Sender);
    // The settings a person keeps: the outside-line number and the line's signal level.
    void N8Click(void* Sender);
    void N10Click(void* Sender);

    // State, as the main window keeps it. Missing objects (a failed start-up step) are
    // skipped rather than touched.
    std::unique_ptr<THidDeviceController> FController;
    IBoxDevice* FDevice = nullptr;             // the claimed box (its command side), or none
    std::optional<TChunkList> FChunks;         // the box's unfinished line
    std::string FNextDial;                     // what to dial once the outside line is confirmed
    TPendingOp FPendingOp = opNone;
    std::uint32_t FPendingOpReconnections = 0;  // the box's reconnections when its command went out
    bool FBoxPresent = false;
    std::string FOutlineNumber;                // outside-line number, empty when none
    IMailbox* FMailbox = nullptr;              // the CRM mailbox
    bool FTimer1Enabled = false;               // the hang-up timer runs
    bool FClosing = false;                     // FormClose has begun: no handler acts any more
    bool FReturningBox = false;                // the held box's reader is being stopped

private:
    void WriteRecord(TRecordKind kind, const std::string& text);
    bool AwaitsAnswer() const;
    bool ClaimBox();
    void ReturnHeldBox();
    void EnableTimer1();
    void DisableTimer1();

    IMonitorView& FView;
    ISystemErrors& FErrors;
    TMailboxFactory FNewMailbox;
    THidPorts FHidPorts;
    std::unique_ptr<IMailbox> FOwnMailbox;  // kept until the program ends, never closed
    std::optional<TTelSettings> FSettings;
};
