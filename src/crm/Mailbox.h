#pragma once
// Mailbox port: the CRM's single text slot, shared by name with the CRM process.
//
// Contract (the Windows adapter is TFileMap; tests use an in-memory slot):
// - SetMapName: the name both sides open the slot by; ignored once the slot is open.
// - Open: creates or opens the named slot. Throws Exception with the reason when it cannot.
// - ReadText: the slot's bytes up to the first NUL; empty when the slot is not mapped or
//   holds no NUL within its size (no complete record).
// - TakeRequest: what ReadText gives, read under the writers' mutex; a state query or a dial
//   request is taken out of the slot in the same hold (its byte 0 cleared), so each request
//   the CRM writes is acted on once, however many notices arrive and however late.
// - WriteText: puts text and a NUL at the start of the slot and tells the other side.
//   Throws Exception(kTextTooBig) when the text does not fit; the slot then keeps what it
//   held and nobody is told. Does nothing when the slot is not mapped.
// - WriteOwnRecord: the program's own record, written in one hold of the writers' mutex: a
//   dial request of the CRM that waits in the slot unread is taken out first and returned
//   (empty when none), for the caller to act on once its write is done, so that the record
//   never overwrites it; then the slot gets text and a NUL, and the other side is told, as
//   WriteText does. A waiting state query is replaced: asked again, it is answered again.
//   Throws Exception(kTextTooBig) when the text does not fit; the slot is then emptied,
//   except for a waiting dial request, which stays for its own notice; nobody is told.
//   Does nothing when the slot is not mapped.
// - Clear: puts a NUL at byte 0; tells nobody.
// - OnChange: raised once for every write announced by another process, never for this
//   side's own writes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/Events.h"

class IMailbox {
public:
    virtual ~IMailbox() = default;
    virtual void SetMapName(const std::string& value) = 0;
    virtual void Open() = 0;
    virtual void Clear() = 0;
    virtual void WriteText(const std::string& text) = 0;
    virtual std::string WriteOwnRecord(const std::string& text) = 0;
    virtual std::string ReadText() const = 0;
    virtual std::string TakeRequest() = 0;
    virtual void SetOnChange(TNotifyEvent handler) = 0;
};

// Makes a closed mailbox whose slot holds `size` bytes.
using TMailboxFactory = std::function<std::unique_ptr<IMailbox>(std::uint32_t size)>;

inline constexpr const char* kCrmMailboxName = "OlmekCRMCall_halvori";
inline constexpr std::uint32_t kCrmMailboxSize = 1024;
