#pragma once
// Mailbox port: the CRM's single text slot, shared by name with the CRM process.
//
// Contract (the Windows adapter is TFileMap; tests use an in-memory slot). The writers'
// mutex is waited for at most waitMs; when the CRM holds it longer, the call gives up with
// TSlotHold::Busy and changes nothing. A mutex found abandoned is held all the same
// (TSlotHold::Abandoned), but the slot is then trusted with nothing (MailboxSlot.h).
// - SetMapName: the name both sides open the slot by; ignored once the slot is open.
// - Open: creates or opens the named slot. Throws Exception with the reason when it cannot.
// - Fits: whether a text and its NUL fit the slot; true when the slot is not mapped.
// - TakeRequest: the slot's text (up to the first NUL), read under the writers' mutex; a
//   state query or a dial request is taken out of the slot in the same hold (its byte 0
//   cleared), so each request the CRM writes is acted on once, however many notices arrive
//   and however late. Empty when the slot is not mapped, holds no complete record, or was
//   had through an abandoned mutex (then emptied).
// - WriteOwnRecord: the program's own record, written in one hold of the writers' mutex: a
//   dial request of the CRM that waits in the slot unread is taken out first and returned
//   (TakenRequest), for the caller to act on once its write is done, so that the record
//   never overwrites it; then the slot gets text and a NUL, and the other side is told. A
//   waiting state query is replaced: asked again, it is answered again. A text that does
//   not fit is not written (Written false): the slot is emptied instead, except for a
//   waiting dial request, which stays for its own notice; nobody is told. Does nothing when
//   the slot is not mapped.
// - OnChange: raised once for every write announced by another process, never for this
//   side's own writes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/Events.h"
#include "crm/MailboxSlot.h"

struct TRequestTake {
    TSlotHold Hold = TSlotHold::Held;
    std::string Text;
};

class IMailbox {
public:
    virtual ~IMailbox() = default;
    virtual void SetMapName(const std::string& value) = 0;
    virtual void Open() = 0;
    virtual bool Fits(const std::string& text) const = 0;
    virtual TRequestTake TakeRequest(std::uint32_t waitMs) = 0;
    virtual TOwnRecordWrite WriteOwnRecord(const std::string& text, std::uint32_t waitMs) = 0;
    virtual void SetOnChange(TNotifyEvent handler) = 0;
};

// Makes a closed mailbox whose slot holds `size` bytes.
using TMailboxFactory = std::function<std::unique_ptr<IMailbox>(std::uint32_t size)>;

inline constexpr const char* kCrmMailboxName = "OlmekCRMCall_halvori";
inline constexpr std::uint32_t kCrmMailboxSize = 1024;
