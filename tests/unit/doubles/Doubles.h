#pragma once
// Test doubles of the core's ports.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/MonitorView.h"
#include "box/SystemErrors.h"
#include "common/Exception.h"
#include "crm/Mailbox.h"
#include "crm/MailboxSlot.h"

// Records what the monitor shows. Dialogs answer from a script: InputAnswers in turn (none
// left: Cancel), ConfirmAnswer for every warning question.
class TRecordingView : public IMonitorView {
public:
    struct TQuery {
        std::string Caption;
        std::string Prompt;
        std::string Start;  // what the edit field started with
    };

    bool Visible = true;
    std::vector<std::string> Log;
    std::vector<bool> DialTestStates;
    std::vector<std::string> TrayCalls;  // "add", "remove", "present", "absent"
    std::vector<bool> BoxStates;
    int TimerStarts = 0;
    int TimerStops = 0;
    bool MailboxRetrying = false;
    std::vector<std::uint32_t> ReplyWaits;  // each start of the reply timer, its time in ms
    int ReplyTimerStops = 0;
    std::vector<std::uint32_t> LinkBoxWaits;  // each start of the link's wait for a box, its time in ms
    int LinkBoxWaitStops = 0;
    int Showings = 0;
    int Closes = 0;
    std::vector<TQuery> Queries;
    std::vector<std::optional<std::string>> InputAnswers;  // nullopt: Cancel
    std::vector<std::string> Informations;
    std::vector<std::string> Warnings;
    bool ConfirmAnswer = false;
    std::vector<std::string> Errors;      // texts of the error boxes shown
    std::vector<int> SignalDialogLevels;  // the level each signal dialog opened with
    std::optional<int> SignalChoice;      // chosen with the button; none: closed otherwise

    bool IsVisible() const override { return Visible; }
    void AddLogLine(const std::string& text) override { Log.push_back(text); }
    void SetDialTestEnabled(bool enabled) override { DialTestStates.push_back(enabled); }
    void AddTrayIcon() override { TrayCalls.push_back("add"); }
    void ShowBoxState(bool present) override {
        BoxStates.push_back(present);
        TrayCalls.push_back(present ? "present" : "absent");
    }
    void RemoveTrayIcon() override { TrayCalls.push_back("remove"); }
    void StartHangUpTimer() override { ++TimerStarts; }
    void StopHangUpTimer() override { ++TimerStops; }
    void StartMailboxRetryTimer() override { MailboxRetrying = true; }
    void StopMailboxRetryTimer() override { MailboxRetrying = false; }
    void StartReplyTimer(std::uint32_t ms) override { ReplyWaits.push_back(ms); }
    void StopReplyTimer() override { ++ReplyTimerStops; }
    void StartLinkBoxWaitTimer(std::uint32_t ms) override { LinkBoxWaits.push_back(ms); }
    void StopLinkBoxWaitTimer() override { ++LinkBoxWaitStops; }
    void ShowMainWindow() override {
        ++Showings;
        Visible = true;
    }
    void CloseMainWindow() override { ++Closes; }
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
        Queries.push_back({caption, prompt, value});
        if (Queries.size() > InputAnswers.size() || !InputAnswers[Queries.size() - 1]) return false;
        value = *InputAnswers[Queries.size() - 1];
        return true;
    }
    void ShowInformation(const std::string& text) override { Informations.push_back(text); }
    bool ConfirmWarning(const std::string& text) override {
        Warnings.push_back(text);
        return ConfirmAnswer;
    }
    void ShowError(const std::string& message) override { Errors.push_back(message); }
    int ShowSignalDialog(int level) override {
        SignalDialogLevels.push_back(level);
        return SignalChoice.value_or(level);
    }
};

// Error codes and texts as a table; LastError is what the last refused write left.
class TTableErrors : public ISystemErrors {
public:
    std::uint32_t Last = 0;
    std::map<std::uint32_t, std::string> Texts;

    std::uint32_t LastError() const override { return Last; }
    std::string MessageText(std::uint32_t code) const override {
        const auto it = Texts.find(code);
        return it == Texts.end() ? std::string() : it->second;
    }
};

// The mailbox's slot in memory, with the same size rules as the shared one. The CRM's
// mutex is free unless CrmHolds; each wait for it while held is told to Waited (where a
// test's clock moves on, or the CRM lets go), and fails when the CRM holds it still.
// Abandoned: the next hold finds the mutex abandoned.
class TMemoryMailbox : public IMailbox {
public:
    explicit TMemoryMailbox(std::size_t size = 1024) : Slot(size, 0) {}

    std::vector<std::uint8_t> Slot;
    std::vector<std::string> Written;  // every record written, in order (one broadcast each)
    TNotifyEvent OnChange;
    std::string MapName;
    bool Opened = false;
    bool RefuseOpen = false;  // Open throws, as when the shared objects cannot be made
    bool CrmHolds = false;
    bool Abandoned = false;
    std::vector<std::uint32_t> Waits;  // the limit of every wait for the mutex, in order
    std::function<void(std::uint32_t waitMs)> Waited;

    void SetMapName(const std::string& value) override {
        if (!Opened) MapName = value;
    }
    void Open() override {
        if (RefuseOpen) throw Exception("创建文件映射对象失败!");
        Opened = true;
    }

    bool Fits(const std::string& text) const override { return FitsSlot(text, Slot.size(), Slot.size()); }
    TOwnRecordWrite WriteOwnRecord(const std::string& text, std::uint32_t waitMs) override {
        const TSlotHold hold = Lock(waitMs);
        if (hold == TSlotHold::Busy) return {hold, false, {}};
        TOwnRecordWrite write = WriteOwnRecordToSlot(Slot.data(), text, Slot.size(), Slot.size(), hold);
        if (write.Written) Written.push_back(text);
        return write;
    }
    TRequestTake TakeRequest(std::uint32_t waitMs) override {
        const TSlotHold hold = Lock(waitMs);
        if (hold == TSlotHold::Busy) return {hold, {}};
        return {hold, TakeRequestFromSlot(Slot.data(), Slot.size(), Slot.size(), hold)};
    }
    std::string ReadText() const { return ReadSlot(Slot.data(), Slot.size(), Slot.size()); }
    void SetOnChange(TNotifyEvent handler) override { OnChange = std::move(handler); }

    // What the CRM does: write a record and broadcast it.
    void WriteFromCrm(const std::string& record) {
        PutFromCrm(record);
        Notify();
    }
    // The two halves of the CRM's write, for notices that arrive late.
    void PutFromCrm(const std::string& record) { CopyToSlot(Slot.data(), record); }
    void Notify() { Raise(OnChange, this); }
    // A CRM that puts bytes into the slot as they stand, with no NUL of its own.
    void WriteBytesFromCrm(const std::string& bytes) {
        std::copy_n(bytes.begin(), std::min(bytes.size(), Slot.size()), Slot.begin());
        Raise(OnChange, this);
    }
    // A CRM that ends in the middle of writing a record over the slot, holding the mutex.
    void DieWritingFromCrm(const std::string& bytes) {
        std::copy(bytes.begin(), bytes.end(), Slot.begin());
        Abandoned = true;
    }
    // The slot's record with its NUL, as bytes.
    std::vector<std::uint8_t> Record() const {
        const std::string text = ReadText();
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        return bytes;
    }

private:
    TSlotHold Lock(std::uint32_t waitMs) {
        Waits.push_back(waitMs);
        if (CrmHolds && Waited) Waited(waitMs);
        if (CrmHolds) return TSlotHold::Busy;
        const bool abandoned = Abandoned;
        Abandoned = false;
        return abandoned ? TSlotHold::Abandoned : TSlotHold::Held;
    }
};

// Mailboxes in memory for a monitor under test; made points at the last one the monitor made.
inline TMailboxFactory MemoryMailboxes(TMemoryMailbox*& made) {
    return [&made](std::uint32_t size) {
        auto mailbox = std::make_unique<TMemoryMailbox>(size);
        made = mailbox.get();
        return mailbox;
    };
}
