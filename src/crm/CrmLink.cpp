#include "crm/CrmLink.h"

#include <algorithm>
#include <utility>

#include "crm/MailboxRecord.h"

namespace {
constexpr const char* kUntrustedSlot = "另一程序写来电邮箱时中途退出，邮箱内容不完整，其中的请求未执行";
constexpr const char* kStaleDial = "程序启动前留下的拨号请求未执行：";
constexpr const char* kLateDialBefore = "拨号请求的通知迟于";
constexpr const char* kLateDialAfter = "秒，未执行：";
constexpr const char* kRecordsDropped = "来电邮箱被另一程序长时间占用，最早的记录已丢弃";

bool IsDialRequest(const std::string& text) { return !text.empty() && text[0] == static_cast<char>(mkDialRequest); }
}  // namespace

TCrmLink::TCrmLink(std::unique_ptr<IMailbox> mailbox, TClock clock, TLog log)
    : FMailbox(std::move(mailbox)), FClock(std::move(clock)), FLog(std::move(log)) {}

// A CRM that holds the mutex at this moment is writing a request now: what it replaces
// needs no taking out.
void TCrmLink::Open(const std::string& name, TNotifyEvent onChange) {
    FMailbox->SetMapName(name);
    FMailbox->SetOnChange(std::move(onChange));
    FMailbox->Open();
    const TRequestTake stale = FMailbox->TakeRequest(kMutexWaitMs);
    Distrust(stale.Hold);
    if (IsDialRequest(stale.Text)) FLog(kStaleDial + stale.Text.substr(1));
}

// Once records are kept, the CRM holds the mutex: a later record joins them without a wait of
// its own, so that a hung CRM costs the main thread one bounded wait per retry, not per record.
bool TCrmLink::Write(const std::string& record) {
    const bool fits = FMailbox->Fits(record);
    if (FRecords.size() == kMaxKeptRecords) {
        FRecords.pop_front();
        if (!FRecordsDropped) FLog(kRecordsDropped);
        FRecordsDropped = true;
    }
    FRecords.push_back(record);
    if (FRecords.size() == 1) Flush(kMutexWaitMs);
    return fits;
}

bool TCrmLink::Noticed() {
    DropLateRequests();
    // The CRM has just let go of the mutex, so what waits goes first; while it still holds
    // the mutex, one wait is enough and the take waits for the retry.
    if (!FRecords.empty() && !Flush(kMutexWaitMs)) {
        FTakeWaits = true;
        return false;
    }
    return Take(kMutexWaitMs);
}

std::optional<std::string> TCrmLink::NextRequest() {
    if (FReady.empty()) return std::nullopt;
    std::string request = std::move(FReady.front());
    FReady.pop_front();
    return request;
}

bool TCrmLink::Retry() {
    if (!FRecords.empty() && !Flush(kMutexWaitMs)) return false;
    return FTakeWaits && Take(kMutexWaitMs);
}

// Each record waits only for what is left of the time, so that the whole close is bounded.
void TCrmLink::Close() {
    FTakeWaits = false;
    const auto deadline = FClock() + std::chrono::milliseconds(kCloseWaitMs);
    while (!FRecords.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - FClock()).count();
        if (left <= 0 || !WriteFront(static_cast<std::uint32_t>(left))) break;
    }
    FRecords.clear();
}

// False when the CRM held the mutex: the front record and all behind it stay kept.
bool TCrmLink::Flush(std::uint32_t waitMs) {
    while (!FRecords.empty())
        if (!WriteFront(waitMs)) return false;
    FRecordsDropped = false;
    return true;
}

bool TCrmLink::WriteFront(std::uint32_t waitMs) {
    TOwnRecordWrite write = FMailbox->WriteOwnRecord(FRecords.front(), waitMs);
    if (write.Hold == TSlotHold::Busy) return false;
    FRecords.pop_front();
    Distrust(write.Hold);
    if (!write.TakenRequest.empty()) FTaken.push_back({std::move(write.TakenRequest), FClock()});
    return true;
}

// The requests own writes took out are older than the one in the slot, and go first.
bool TCrmLink::Take(std::uint32_t waitMs) {
    TRequestTake take = FMailbox->TakeRequest(waitMs);
    FTakeWaits = take.Hold == TSlotHold::Busy;
    if (FTakeWaits) return false;
    Distrust(take.Hold);
    for (TTakenRequest& taken : FTaken) FReady.push_back(std::move(taken.Text));
    FTaken.clear();
    if (!take.Text.empty()) FReady.push_back(std::move(take.Text));
    return true;
}

// A taken dial request whose notice comes this late was not written just before the
// monitor's record: its CRM ended before announcing it, or wrote it long ago.
void TCrmLink::DropLateRequests() {
    const auto now = FClock();
    std::erase_if(FTaken, [&](const TTakenRequest& taken) {
        if (now - taken.TakenAt <= kTakenRequestLife) return false;
        FLog(kLateDialBefore + std::to_string(kTakenRequestLife.count()) + kLateDialAfter + taken.Text.substr(1));
        return true;
    });
}

// A writer ended in the middle of its copy: nothing it left is acted on, and the log says why.
void TCrmLink::Distrust(TSlotHold hold) {
    if (hold == TSlotHold::Abandoned) FLog(kUntrustedSlot);
}
