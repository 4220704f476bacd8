#include "app/Monitor.h"

#include <utility>

#include "app/DialNumber.h"
#include "app/MenuTexts.h"
#include "box/BoxProtocol.h"
#include "box/BoxReply.h"
#include "common/Exception.h"

namespace {
constexpr const char* kBusy = "系统处于其他操作中，无法完成拨号请求！";
constexpr const char* kInvalidNumber = "电话号码无效，无法完成拨号请求！";
constexpr const char* kDialDone = "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！";
// The box let its answer's time pass, or its answers cannot be read now.
constexpr const char* kNoAnswer = "来电盒没有应答，操作未完成！";
// A number from a link found no box to dial it through.
constexpr const char* kNoBoxToDial = "未检测到来电盒，无法完成拨号请求！";
// Why a dial ended, in the journal only: the log window says nothing of these today.
constexpr const char* kNoBox = "没有来电盒";
constexpr const char* kBoxGone = "来电盒已拔出";
constexpr const char* kProgramEnded = "程序退出";
constexpr const char* kDialInterrupted = "拨号未完成时来电盒收到了其他命令";

// A control byte in a number would let the sender put extra commands on the box's line.
bool HasControlByte(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20) return true;
    return false;
}

const char* RecordName(TRecordKind kind) {
    switch (kind) {
        case mkCallerNumber: return "来电号码";
        case mkBoxState: return "来电盒状态";
        case mkInfoText: return "信息";
        default: return "记录";
    }
}
}  // namespace

TMonitor::TMonitor(IMonitorView& view, ISystemErrors& errors, TMailboxFactory newMailbox, std::unique_ptr<IBoxPort> box,
                   ISettings* settings, TClock clock, TMonitorRecords records)
    : FView(view), FErrors(errors), FNewMailbox(std::move(newMailbox)), FClock(std::move(clock)), FRecords(records),
      FBox(std::move(box)) {
    if (settings != nullptr) FSettings.emplace(*settings);
}

// A box still held stops reading before anything it reports to goes.
TMonitor::~TMonitor() {
    FClosing = true;
    if (FBox) FBox->Close();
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
    FOutsideLineNumber.clear();
    if (FSettings) {
        FOutsideLineNumber = FSettings->ReadOutsideLineNumber();
        LogSettings();
    }
    FView.SetDialTestEnabled(false);
    FChunks.emplace();
    FBoxPresent = false;

    // The box is first looked for from the message loop, once the mailbox is open.
    if (FBox) FBox->Open(*this);

    // A mailbox that fails to open stays, and takes what it still can.
    if (FNewMailbox) {
        FCrm.emplace(FNewMailbox(kCrmMailboxSize), FClock, [this](const std::string& line) { ReportText(line, true); });
        FCrm->Open(kCrmMailboxName, [this](void*) { HandleMailboxChange(); });
    }
}

// The CRM hears that no box is present, whether or not one was, and that stays the last
// record: messages still queued behind the close are not acted on.
void TMonitor::Close() {
    EndDial(TDialOutcome::NoAnswer, kProgramEnded);
    FClosing = true;
    // The held box stops reading for good before anything it could report to is gone.
    if (FBox) FBox->Close();
    FChunks.reset();
    FLinkNumberWaiting.reset();
    FView.RemoveTrayIcon();
    WriteRecord(mkBoxState, "0");
    if (FCrm) FCrm->Close();
    KeepMailboxRetrying();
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

bool TMonitor::CloseMustWait() const { return FBox && FBox->Busy(); }

// A record the CRM's mutex keeps out for now is written later, in order (TCrmLink).
void TMonitor::WriteRecord(TRecordKind kind, const std::string& text) {
    if (!FCrm) return;
    if (kind != mkInfoText) LogLine(std::string("发给CRM：") + RecordName(kind) + " " + text);
    const bool fits = FCrm->Write(MakeRecord(kind, text));
    KeepMailboxRetrying();
    if (!fits) throw Exception(kTextTooBig);
}

// The retry timer runs while something waits for the CRM's mutex, and only then.
void TMonitor::KeepMailboxRetrying() {
    const bool waiting = FCrm && FCrm->Waiting() && !FClosing;
    if (waiting == FMailboxRetrying) return;
    FMailboxRetrying = waiting;
    if (waiting) FView.StartMailboxRetryTimer();
    else FView.StopMailboxRetryTimer();
}

void TMonitor::SetBoxState(bool present) {
    FView.SetDialTestEnabled(present);
    WriteRecord(mkBoxState, present ? "1" : "0");
    FView.ShowBoxState(present);
}

void TMonitor::LogLine(const std::string& text) {
    if (FRecords.Log) FRecords.Log->Line(text);
}

// Where the settings came from tells a support person which file to look at.
void TMonitor::LogSettings() {
    for (const char* file : {TTelSettings::kConfigFile, TTelSettings::kLevelFile}) {
        const std::optional<std::string> path = FSettings->FileToRead(file);
        LogLine(std::string("设置文件") + file + (path ? "：" + *path : std::string("：没有，用默认值")));
    }
    LogLine("外线号码：" + (FOutsideLineNumber.empty() ? std::string("（无）") : FOutsideLineNumber) +
            "；来电信号强弱：" + std::to_string(FSettings->ReadSignalLevel()));
}

void TMonitor::ReportText(const std::string& text, bool doNotForward) {
    LogLine(text);
    if (FView.IsVisible()) FView.AddLogLine(text);
    if (!doNotForward) WriteRecord(mkInfoText, text);
}

void TMonitor::SendCallerNumber(const std::string& number) { WriteRecord(mkCallerNumber, number); }

void TMonitor::BoxArrived() {
    if (FClosing) return;
    FLineReconnections = FBox->Reconnections();
    SetBoxState(true);
    FBoxPresent = true;
    DialWaitingLinkNumber();
}

// What the gone box left unfinished ends with it: the operation it was to answer, its
// hang-up, which must not reach the next box, and the line it was saying, which would
// otherwise spoil the next box's first line.
void TMonitor::BoxGone(bool anotherHeld) {
    if (FClosing) return;
    EndDial(TDialOutcome::NoAnswer, kBoxGone);
    EndPendingOp();
    FNextDial.clear();
    CancelHangUp();
    if (FChunks) FChunks->Clear();
    FLineReconnections = FBox->Reconnections();
    SetBoxState(anotherHeld);
    FBoxPresent = anotherHeld;
}

// Whatever a line leads to, the box is read on: a line that cannot be passed on (the
// mailbox refuses a text too big for it) is dropped, and why goes to the log only. A box
// reconnected since its last report said the start of its unfinished line to handles that
// are dead now: the rest of that line must not be joined to it.
void TMonitor::BoxReport(std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) {
    if (!FChunks || FClosing) return;
    if (FRecords.Log) FRecords.Log->BoxReport(reportId, data, size);
    if (BoxHeld()) {
        if (const std::uint32_t now = FBox->Reconnections(); now != FLineReconnections) {
            FChunks->Clear();
            FLineReconnections = now;
        }
    }
    const std::optional<std::string> line = FChunks->Add(reportId, data, size);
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
        case TBoxReplyKind::Ignored: return;
        case TBoxReplyKind::CallerNumber: {
            const std::string number(reply.Text);
            if (FRecords.Journal) FRecords.Journal->CallerNumber(number);  // first: the CRM may refuse it
            SendCallerNumber(number);
            ReportText(number, true);
            return;
        }
        case TBoxReplyKind::DialDone: DialConfirmed(); return;
        case TBoxReplyKind::Status:
            if (reply.ClearsPendingOp) {
                EndDial(TDialOutcome::Refused, std::string(reply.Text));
                EndPendingOp();
            }
            ReportText(std::string(reply.Text), false);
            return;
    }
}

void TMonitor::BoxReadError(std::uint32_t error) {
    if (FClosing) return;
    ReportText(FormatDeviceError("READ ERROR", FErrors, error), false);
}

// A box whose answers are not read now (another program holds it) would leave the
// operation waiting for an answer that never comes: nothing is sent to it.
void TMonitor::SendBoxCommand(const std::string& command, TPendingOp code) {
    // The hang-up of the dial before, or a signal level, takes the place of a dial that still
    // waits: its answer will not be waited for any more.
    if (code != opDial && code != opDialOutside) EndDial(TDialOutcome::NoAnswer, kDialInterrupted);
    if (!BoxHeld()) {
        EndPendingOp();
        EndDial(TDialOutcome::Refused, kNoBox);
        return;
    }
    if (!FBox->Readable()) {
        EndPendingOp();
        EndDial(TDialOutcome::NoAnswer, kNoAnswer);
        ReportText(kNoAnswer, false);
        return;
    }
    FPendingOp = code;
    std::uint8_t report[2] = {kCommandReportId, 0};
    std::string writeError;
    for (const char c : command) {
        report[1] = static_cast<std::uint8_t>(c);
        if (!FBox->SendReport(report, sizeof report)) {
            const std::uint32_t error = FErrors.LastError();
            FPendingOp = opNone;
            writeError = FormatDeviceError("WRITE ERROR", FErrors, error);
            ReportText(writeError, false);
        }
    }
    FPendingOpReconnections = FBox->Reconnections();
    if (FPendingOp == opNone) {
        EndPendingOp();
        EndDial(TDialOutcome::Refused, writeError);
    } else {
        AwaitReply(code);
    }
}

// A box that lost a command or its answer would otherwise keep every later request
// refused as busy: the wait ends after a time that fits the command.
void TMonitor::AwaitReply(TPendingOp code) {
    FReplyTimerRunning = true;
    FView.StartReplyTimer(code == opDial || code == opDialOutside ? kDialReplyWaitMs : kQuickReplyWaitMs);
}

void TMonitor::EndPendingOp() {
    FPendingOp = opNone;
    if (!FReplyTimerRunning) return;
    FReplyTimerRunning = false;
    FView.StopReplyTimer();
}

// A tick that was already queued when the wait ended ends nothing.
void TMonitor::OnReplyTimer() {
    if (FClosing || !FReplyTimerRunning) return;
    const bool waited = FPendingOp != opNone;
    EndPendingOp();
    FNextDial.clear();
    EndDial(TDialOutcome::NoAnswer, kNoAnswer);
    if (waited) ReportText(kNoAnswer, false);
}

// A box pulled and put back since the pending command went out will never answer it: the
// operation is over, and dialling must not stay refused as busy.
bool TMonitor::AwaitsAnswer() const {
    return FPendingOp != opNone && (!BoxHeld() || FBox->Reconnections() == FPendingOpReconnections);
}

void TMonitor::Dial(const std::string& text, TDialOrigin origin) {
    if (AwaitsAnswer()) {
        RefuseDial(origin, text, kBusy);
        return;
    }
    if (FPendingOp != opNone) {  // given up: the box was re-plugged
        EndPendingOp();
        FNextDial.clear();
        EndDial(TDialOutcome::NoAnswer, kNoAnswer);
    }
    FDial = TDialRequest{origin, text};
    DialStep(text);
}

// One step of the request under way: the outside-line number, or the number after it.
void TMonitor::DialStep(const std::string& text) {
    std::string number = text;
    TPendingOp code = opDial;
    if (const std::size_t comma = text.find(','); comma != std::string::npos) {
        number = text.substr(0, comma);
        FNextDial = text.substr(comma + 1);
        code = opDialOutside;
    }
    if (number.empty() || HasControlByte(text)) {
        EndDial(TDialOutcome::Refused, kInvalidNumber);
        ReportText(kInvalidNumber, false);
        return;
    }
    // While another program holds the box its answers are not read: a dial sent now would
    // wait for an "ATDOK" that never comes, and keep every later one refused as busy.
    if (BoxHeld() && !FBox->Readable()) {
        FNextDial.clear();
        EndDial(TDialOutcome::Refused, kBusy);
        ReportText(kBusy, false);
        return;
    }
    SendBoxCommand(DialCommand(number), code);
}

// The request under way ends: its journal line is written now, once.
void TMonitor::EndDial(TDialOutcome outcome, const std::string& detail) {
    if (!FDial) return;
    const TDialRequest ended = std::move(*FDial);
    FDial.reset();
    if (FRecords.Journal) FRecords.Journal->DialEnded(ended.Origin, ended.Text, outcome, detail);
}

// A request refused while another is under way ends at once; the other goes on.
void TMonitor::RefuseDial(TDialOrigin origin, const std::string& text, const std::string& why) {
    if (FRecords.Journal) FRecords.Journal->DialEnded(origin, text, TDialOutcome::Refused, why);
    ReportText(why, false);
}

void TMonitor::DialConfirmed() {
    switch (FPendingOp) {
        case opDialOutside: {
            EndPendingOp();
            const std::string rest = FNextDial;
            DialStep(rest);
            return;
        }
        case opDial:
            EndPendingOp();
            FNextDial.clear();
            EndDial(TDialOutcome::Confirmed, kDialDone);
            ReportText(kDialDone, false);
            ScheduleHangUp();
            return;
        default: return;
    }
}

// A tick that was already queued when the timer stopped hangs nothing up.
void TMonitor::OnHangUpTimer() {
    if (FClosing || !FHangUpScheduled) return;
    CancelHangUp();
    SendBoxCommand(kHangUpCommand, opHangUp);
}

void TMonitor::HandleMailboxChange() {
    if (!FCrm || FClosing) return;
    if (FCrm->Noticed()) HandleRequests();
    KeepMailboxRetrying();
}

void TMonitor::OnMailboxRetryTimer() {
    if (!FCrm || FClosing) return;
    if (FCrm->Retry()) HandleRequests();
    KeepMailboxRetrying();
}

void TMonitor::HandleRequests() {
    while (!FClosing) {
        const std::optional<std::string> request = FCrm->NextRequest();
        if (!request) return;
        HandleRequest(*request);
    }
}

void TMonitor::HandleRequest(const std::string& text) {
    if (text.empty()) return;
    switch (static_cast<std::uint8_t>(text[0])) {
        case mkStateQuery:
            LogLine("CRM请求：查询来电盒状态");
            SetBoxState(FBoxPresent);
            return;
        case mkDialRequest: {
            std::string request = text.substr(1);
            LogLine("CRM请求：拨号 " + request);
            if (!FOutsideLineNumber.empty()) request = FOutsideLineNumber + "," + request;
            Dial(request, TDialOrigin::Crm);
            return;
        }
        default: return;
    }
}

TLinkDialResult TMonitor::DialFromLink(const std::string& number) {
    if (FClosing) return TLinkDialResult::Taken;
    FView.ShowMainWindow();
    const std::optional<std::string> cleaned = CleanDialNumber(number);
    if (!cleaned) {
        RefuseDial(TDialOrigin::Link, number, kInvalidNumber);
        return TLinkDialResult::Refused;
    }
    if (BoxHeld()) {
        DialLinkNumber(*cleaned);
    } else if (FLinkNumberWaiting) {  // one number waits at a time, as one dial is made at a time
        RefuseDial(TDialOrigin::Link, *cleaned, kBusy);
    } else {
        FLinkNumberWaiting = *cleaned;
        FView.StartLinkBoxWaitTimer(kLinkBoxWaitMs);
    }
    return TLinkDialResult::Taken;
}

// The one way a link's number reaches the box: as the CRM's requests do.
void TMonitor::DialLinkNumber(const std::string& number) {
    Dial(FOutsideLineNumber.empty() ? number : FOutsideLineNumber + "," + number, TDialOrigin::Link);
}

void TMonitor::DialWaitingLinkNumber() {
    if (!FLinkNumberWaiting) return;
    const std::string number = *std::exchange(FLinkNumberWaiting, std::nullopt);
    FView.StopLinkBoxWaitTimer();
    DialLinkNumber(number);
}

// A tick that was already queued when the box came says nothing.
void TMonitor::OnLinkBoxWaitTimer() {
    FView.StopLinkBoxWaitTimer();
    if (FClosing || !FLinkNumberWaiting) return;
    const std::string number = *std::exchange(FLinkNumberWaiting, std::nullopt);
    RefuseDial(TDialOrigin::Link, number, kNoBoxToDial);
}

// A box that stayed plugged through the sleep may have lost its handles with no notice: it
// would not be read again until it was re-plugged.
void TMonitor::SystemResumed() {
    if (FClosing || !FBox) return;
    FBox->AfterResume();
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
    Dial(text, TDialOrigin::Menu);
}

void TMonitor::ShowLogWindow() { FView.ShowMainWindow(); }

// The file is made with its header when no call has been kept yet, so it always opens.
void TMonitor::ShowCallJournal() {
    if (FClosing || !FRecords.Journal) return;
    if (const std::string why = FRecords.Journal->Show(); !why.empty()) FView.ShowError(why);
}

void TMonitor::ShowHelp() { FView.ShowInformation(kHelpText); }

void TMonitor::AskToExit() {
    if (FClosing) return;
    if (FView.ConfirmWarning(kExitQuestion)) FView.CloseMainWindow();
}

// The number applies to the next dial request at once, whether or not the file takes it.
void TMonitor::EditOutsideLineNumber() {
    if (FClosing) return;
    std::string number = FOutsideLineNumber;
    if (!FView.InputQuery(kOutsideLineCaption, kOutsideLinePrompt, number) || FClosing) return;
    FOutsideLineNumber = number;
    if (FSettings) FSettings->WriteOutsideLineNumber(FOutsideLineNumber);
}

// Only a changed level is stored and sent; a level the file cannot take is not sent, so
// file and box keep agreeing.
void TMonitor::EditSignalLevel() {
    if (FClosing || !FSettings) return;
    const std::int32_t current = FSettings->ReadSignalLevel();
    const std::int32_t chosen = FView.ShowSignalDialog(current);
    if (FClosing || chosen == current) return;
    if (BoxHeld() && !FBox->Readable()) {  // the box could not take the level: the file keeps agreeing with it
        ReportText(kNoAnswer, false);
        return;
    }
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
