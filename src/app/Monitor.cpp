#include "app/Monitor.h"

#include <utility>

#include "app/MenuTexts.h"
#include "box/BoxReply.h"
#include "common/Exception.h"

namespace {
constexpr const char* kBusy = "系统处于其他操作中，无法完成拨号请求！";
constexpr const char* kInvalidNumber = "电话号码无效，无法完成拨号请求！";
constexpr const char* kDialDone = "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！";

// A control byte in a number would let the sender put extra commands on the box's line.
bool HasControlByte(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20) return true;
    return false;
}

// Raises a flag for the span of a scope, and lowers it again however the scope ends.
class TScopedFlag {
public:
    explicit TScopedFlag(bool& flag) : FFlag(flag), FOuter(std::exchange(flag, true)) {}
    ~TScopedFlag() { FFlag = FOuter; }
    TScopedFlag(const TScopedFlag&) = delete;
    TScopedFlag& operator=(const TScopedFlag&) = delete;

private:
    bool& FFlag;
    const bool FOuter;
};
}  // namespace

TMonitor::TMonitor(IMonitorView& view, ISystemErrors& errors, TMailboxFactory newMailbox, THidPorts hid,
                   ISettings* settings)
    : FView(view), FErrors(errors), FNewMailbox(std::move(newMailbox)), FHidPorts(std::move(hid)) {
    if (settings != nullptr) FSettings.emplace(*settings);
}

// A box still held stops reading before anything it reports to goes.
TMonitor::~TMonitor() {
    FClosing = true;
    ReturnHeldBox();
}

void TMonitor::Start() {
    FView.AddTrayIcon();
    // A user who may not write the machine's autostart list still gets a working monitor:
    // the refusal is shown and start-up goes on.
    if (FSettings) {
        try {
            FSettings->RegisterAutostart();
        } catch (const Exception& error) {
            FView.ShowError(error.what());
        }
    }
    FOutlineNumber.clear();
    if (FSettings) FOutlineNumber = FSettings->ReadOutlineNumber();
    FView.SetDialTestEnabled(false);
    FHeldBox = nullptr;
    FChunks.emplace();
    FBoxPresent = false;

    // The first scan is posted: it runs from the message loop, once the mailbox is open.
    FController = std::make_unique<THidDeviceController>(FHidPorts);
    FController->FProductFilter = kBoxProduct;
    FController->FVendorFilter = kBoxVendor;
    FController->OnArrival = THidPlugEvent(this, &TMonitor::DeviceArrival);
    FController->OnRemoval = THidPlugEvent(this, &TMonitor::DeviceRemoval);
    FController->SetOnDeviceDataError(THidDataErrorEvent(this, &TMonitor::DeviceReadError));
    FController->StartWatching();

    if (FNewMailbox) {
        FOwnMailbox = FNewMailbox(kCrmMailboxSize);
        FMailbox = FOwnMailbox.get();
        FMailbox->SetMapName(kCrmMailboxName);
        FMailbox->SetOnChange([this](void*) { HandleMailboxChange(); });
        FMailbox->Open();
    }
}

// The CRM hears that no box is present, whether or not one was, and that stays the last
// record: messages still queued behind the close are not acted on.
void TMonitor::Close() {
    FClosing = true;
    // Returned rather than left to the controller, so that its reader has stopped for good
    // before anything it could report to is gone.
    ReturnHeldBox();
    FController.reset();
    FChunks.reset();
    FView.RemoveTrayIcon();
    WriteRecord(mkBoxState, "0");
}

bool TMonitor::RequestClose() {
    if (FClosing) return false;  // asked again while Close stops the box: it is closing already
    if (CloseMustWait()) {
        FView.CloseMainWindow();
        return false;
    }
    Close();
    return true;
}

bool TMonitor::CloseMustWait() const { return FReturningBox || (FController && FController->FScanning); }

// A dial request of the CRM that the record would have overwritten is kept, and acted on
// with the next mailbox change: its own notice is still to come, after whatever this write
// belongs to has ended.
void TMonitor::WriteRecord(TRecordKind kind, const std::string& text) {
    if (FMailbox == nullptr) return;
    std::string taken = FMailbox->WriteOwnRecord(MakeRecord(kind, text));
    if (!taken.empty()) FTakenRequests.push_back(std::move(taken));
}

void TMonitor::SetBoxState(bool present) {
    FView.SetDialTestEnabled(present);
    WriteRecord(mkBoxState, present ? "1" : "0");
    FView.ShowBoxState(present);
}

void TMonitor::ReportText(const std::string& text, bool doNotForward) {
    if (FView.IsVisible()) FView.AddLogLine(text);
    if (!doNotForward) WriteRecord(mkInfoText, text);
}

void TMonitor::SendCallerNumber(const std::string& number) { WriteRecord(mkCallerNumber, number); }

void TMonitor::DeviceArrival(THidDevice* /*HidDev*/) {
    if (FClosing || FHeldBox != nullptr) return;
    if (!ClaimBox()) return;
    SetBoxState(true);
    FBoxPresent = true;
}

// Only the held box's going changes the state. Another free box, if one is listed, takes
// its place at once. What the gone box left unfinished ends with it: the operation it was to
// answer, its hang-up, which must not reach the next box, and the line it was saying, which
// would otherwise spoil the next box's first line.
void TMonitor::DeviceRemoval(THidDevice* HidDev) {
    if (FClosing || HidDev == nullptr || HidDev != FHeldBox) return;
    ReturnHeldBox();
    FPendingOp = opNone;
    FNextDial.clear();
    CancelHangUp();
    if (FChunks) FChunks->Clear();
    const bool present = ClaimBox();
    SetBoxState(present);
    FBoxPresent = present;
}

// Claims the first free box of the controller's list and points its reports here.
bool TMonitor::ClaimBox() {
    THidDevice* box = nullptr;
    if (FController == nullptr || !FController->ClaimDevice(box)) return false;
    FHeldBox = box;
    FLineReconnections = box->Reconnections();
    box->SetDataHandler(THidDataEvent(this, &TMonitor::DeviceData));
    return true;
}

// Only a box that is still one of the controller's devices is returned to it.
void TMonitor::ReturnHeldBox() {
    THidDevice* held = std::exchange(FHeldBox, nullptr);
    if (held == nullptr || FController == nullptr) return;
    // Stopping the reader waits, and the wait runs what other threads and programs send.
    const TScopedFlag returning(FReturningBox);
    for (const THidDevice* listed : FController->DeviceList()) {
        if (listed != held) continue;
        THidDeviceController::ReturnDevice(held);  // may change the list: done with it
        return;
    }
}

// Whatever a line leads to, the box is read on: a line that cannot be passed on (the
// mailbox refuses a text too big for it) is dropped, and why goes to the log only. A box
// reconnected since its last report said the start of its unfinished line to handles that
// are dead now: the rest of that line must not be joined to it.
void TMonitor::DeviceData(THidDevice* /*HidDev*/, std::uint8_t ReportID, const std::uint8_t* Data,
                            std::uint16_t Size) {
    if (!FChunks || FClosing) return;
    if (FHeldBox != nullptr) {
        if (const std::uint32_t now = FHeldBox->Reconnections(); now != FLineReconnections) {
            FChunks->Clear();
            FLineReconnections = now;
        }
    }
    const std::optional<std::string> line = FChunks->Add(ReportID, Data, Size);
    if (!line) return;
    try {
        HandleBoxLine(*line);
    } catch (const std::exception& error) {
        ReportText(error.what(), true);
    }
}

void TMonitor::HandleBoxLine(const std::string& line) {
    const TBoxReply reply = InterpretBoxLine(line);
    switch (reply.Kind) {
        case TBoxReplyKind::Ignored:
            return;
        case TBoxReplyKind::CallerNumber: {
            const std::string number(reply.Text);
            SendCallerNumber(number);
            ReportText(number, true);
            return;
        }
        case TBoxReplyKind::DialDone:
            DialConfirmed();
            return;
        case TBoxReplyKind::Status:
            if (reply.ClearsPendingOp) FPendingOp = opNone;
            ReportText(std::string(reply.Text), false);
            return;
    }
}

void TMonitor::DeviceReadError(THidDevice* /*HidDev*/, std::uint32_t Error) {
    if (FClosing) return;
    ReportText(FormatDeviceError("READ ERROR", FErrors, Error), false);
}

void TMonitor::SendBoxCommand(const std::string& command, TPendingOp code) {
    if (FHeldBox == nullptr) {
        FPendingOp = opNone;
        return;
    }
    FPendingOp = code;
    std::uint8_t report[2] = {kCommandReportId, 0};
    for (const char c : command) {
        report[1] = static_cast<std::uint8_t>(c);
        if (!FHeldBox->WriteFeatureReport(report, sizeof report)) {
            const std::uint32_t error = FErrors.LastError();
            FPendingOp = opNone;
            ReportText(FormatDeviceError("WRITE ERROR", FErrors, error), false);
        }
    }
    FPendingOpReconnections = FHeldBox->Reconnections();
}

// A box pulled and put back since the pending command went out will never answer it: the
// operation is over, and dialling must not stay refused as busy.
bool TMonitor::AwaitsAnswer() const {
    return FPendingOp != opNone && (FHeldBox == nullptr || FHeldBox->Reconnections() == FPendingOpReconnections);
}

void TMonitor::Dial(const std::string& text) {
    if (AwaitsAnswer()) {
        ReportText(kBusy, false);
        return;
    }
    if (FPendingOp != opNone) {  // given up: the box was re-plugged
        FPendingOp = opNone;
        FNextDial.clear();
    }
    std::string number = text;
    TPendingOp code = opDial;
    if (const std::size_t comma = text.find(','); comma != std::string::npos) {
        number = text.substr(0, comma);
        FNextDial = text.substr(comma + 1);
        code = opDialOutside;
    }
    if (number.empty() || HasControlByte(text)) {
        ReportText(kInvalidNumber, false);
        return;
    }
    // While another program holds the box its answers are not read: a dial sent now would
    // wait for an "ATDOK" that never comes, and keep every later one refused as busy.
    if (FHeldBox != nullptr && !FHeldBox->Readable()) {
        FNextDial.clear();
        ReportText(kBusy, false);
        return;
    }
    SendBoxCommand("ATD" + number + "\r\n", code);
}

void TMonitor::DialConfirmed() {
    switch (FPendingOp) {
        case opDialOutside: {
            FPendingOp = opNone;
            const std::string rest = FNextDial;
            Dial(rest);
            return;
        }
        case opDial:
            FPendingOp = opNone;
            FNextDial.clear();
            ReportText(kDialDone, false);
            ScheduleHangUp();
            return;
        default:
            return;
    }
}

// A tick that was already queued when the timer stopped hangs nothing up.
void TMonitor::OnHangUpTimer() {
    if (FClosing || !FHangUpScheduled) return;
    CancelHangUp();
    SendBoxCommand(kHangUpCommand, opHangUp);
}

// The requests taken out of the slot by the monitor's own writes are older than the one in
// it now, and go first; the writes their handling makes may take out more.
void TMonitor::HandleMailboxChange() {
    if (FMailbox == nullptr || FClosing) return;
    FTakenRequests.push_back(FMailbox->TakeRequest());
    while (!FTakenRequests.empty() && !FClosing) {
        const std::string text = std::move(FTakenRequests.front());
        FTakenRequests.pop_front();
        HandleRequest(text);
    }
}

void TMonitor::HandleRequest(const std::string& text) {
    if (text.empty()) return;
    switch (static_cast<std::uint8_t>(text[0])) {
        case mkStateQuery:
            SetBoxState(FBoxPresent);
            return;
        case mkDialRequest: {
            std::string request = text.substr(1);
            if (!FOutlineNumber.empty()) request = FOutlineNumber + "," + request;
            Dial(request);
            return;
        }
        default:
            return;
    }
}

// The text goes to the CRM exactly as typed, empty or not, like a number the box reported.
void TMonitor::TestIncomingCall() {
    if (FClosing) return;
    std::string number;
    if (!FView.InputQuery(kCallTestCaption, kCallTestPrompt, number) || FClosing) return;
    SendCallerNumber(number);
}

// The user types the outside-line number and its comma when the line needs them.
void TMonitor::TestDial() {
    if (FClosing) return;
    std::string text;
    if (!FView.InputQuery(kDialTestCaption, kDialTestPrompt, text) || FClosing) return;
    FView.ShowMainWindow();
    Dial(text);
}

void TMonitor::ShowLogWindow() { FView.ShowMainWindow(); }

void TMonitor::ShowHelp() { FView.ShowInformation(kHelpText); }

void TMonitor::AskToExit() {
    if (FClosing) return;
    if (FView.ConfirmWarning(kExitQuestion)) FView.CloseMainWindow();
}

// The number applies to the next dial request at once, whether or not the file takes it.
void TMonitor::EditOutsideLineNumber() {
    if (FClosing) return;
    std::string number = FOutlineNumber;
    if (!FView.InputQuery(kOutlineCaption, kOutlinePrompt, number) || FClosing) return;
    FOutlineNumber = number;
    if (FSettings) FSettings->WriteOutlineNumber(FOutlineNumber);
}

// Only a changed level is stored and sent; a level the file cannot take is not sent, so
// file and box keep agreeing.
void TMonitor::EditSignalLevel() {
    if (FClosing || !FSettings) return;
    const std::int32_t current = FSettings->ReadSignalLevel();
    const std::int32_t chosen = FView.ShowSignalDialog(current);
    if (FClosing || chosen == current) return;
    FSettings->WriteSignalLevel(chosen);
    SendBoxCommand(chosen == TTelSettings::kStrongSignal ? kStrongSignalCommand : kWeakSignalCommand, opSignalLevel);
}

// Enabling a running timer leaves it running: the hang-up stays 10 s after the first
// confirmation.
void TMonitor::ScheduleHangUp() {
    if (FHangUpScheduled) return;
    FHangUpScheduled = true;
    FView.StartHangUpTimer();
}

void TMonitor::CancelHangUp() {
    if (!FHangUpScheduled) return;
    FHangUpScheduled = false;
    FView.StopHangUpTimer();
}
