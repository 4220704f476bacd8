/*
 * Exchanges records with another process through a named mailbox. A change callback queues each
 * announced record in FReceived, and it depends on this thread dispatching window messages, which
 * Request and WaitForRecord do.
 */
#include "CrmPeer.h"

#include "common/win32/TickCount64.h"

namespace {
bool MailboxExists(const std::string& mapName) {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, mapName.c_str());
    if (mapping == nullptr) return false;
    CloseHandle(mapping);
    return true;
}
}  // namespace

TCrmPeer::TCrmPeer(const std::string& mapName) : FMailbox(kCrmMailboxSize) {
    if (!MailboxExists(mapName))
        throw EMailboxMissing("no mailbox named \"" + mapName + "\": is CallMonitor running in this log-on?");
    FMailbox.SetMapName(mapName);
    // The record is read when its broadcast arrives: the next write replaces it.
    FMailbox.SetOnChange([this](void*) { FReceived.push_back(FMailbox.ReadText()); });
    FMailbox.Open();
}

void TCrmPeer::Send(const std::string& record) { FMailbox.WriteText(record); }

std::optional<std::string> TCrmPeer::Request(const std::string& record, DWORD timeoutMs) {
    // Broadcasts that already arrived are dispatched before the clear; otherwise an old record
    // could be taken for the answer.
    DispatchPending();
    FReceived.clear();
    Send(record);
    return WaitForRecord(timeoutMs);
}

std::optional<std::string> TCrmPeer::WaitForRecord(DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        DispatchPending();
        if (!FReceived.empty()) {
            std::string record = std::move(FReceived.front());
            FReceived.pop_front();
            return record;
        }
        const ULONGLONG now = GetTickCount64();
        // The queue is checked before the time, so a timeout of 0 still returns a record that is
        // already there.
        if (timeoutMs != INFINITE && now >= deadline) return std::nullopt;
        const DWORD wait = timeoutMs == INFINITE ? INFINITE : static_cast<DWORD>(deadline - now);
        // MWMO_INPUTAVAILABLE also wakes the wait for messages already in the queue, which it
        // could otherwise sleep through.
        MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

void TCrmPeer::DispatchPending() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
