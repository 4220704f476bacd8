#pragma once
// The byte rules of the mailbox's slot, shared by every mailbox implementation so they
// cannot drift apart. A slot is `capacity` bytes as both sides agreed, inside a view of
// `viewBytes` bytes as the mapping really is: nothing here reads or writes past either.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr const char* kTextTooBig = "写字符串失败，字符串太大！";

// How a writer came to hold the slot: through its mutex, through a mutex whose last holder
// ended while it held it (that writer may have stopped in the middle of its copy, leaving
// half of one record over half of another), or not at all within the time it would wait.
enum class TSlotHold { Held, Abandoned, Busy };

// The text from byte 0 up to the first NUL. A slot whose NUL does not lie within both the
// agreed capacity and the real view holds no complete record: its text is empty.
std::string ReadSlot(const std::uint8_t* view, std::size_t capacity, std::size_t viewBytes);

// The slot's text as ReadSlot gives it, taken out when it is a request of the CRM (a state
// query or a dial request): byte 0 is cleared, so that a second notice of the same write,
// or a late notice of an earlier one, finds no request left to act on. Every other record
// stays, since the CRM may not yet have read the program's own. A slot had through an
// abandoned mutex is trusted with nothing: it is emptied and its text is not given. The
// caller holds the writers' mutex, so no write of the CRM falls between the read and the clear.
std::string TakeRequestFromSlot(std::uint8_t* view, std::size_t capacity, std::size_t viewBytes,
                                TSlotHold hold = TSlotHold::Held);

// The program's own record put into the slot. A dial request of the CRM that waits there
// unread is taken out first (TakenRequest), so that the record cannot overwrite it; had
// through an abandoned mutex, the slot's bytes are no request to keep. A text that does not
// fit is not written (Written false) and the slot is emptied instead, except for a trusted
// waiting dial request, which stays for its own notice. The caller holds the writers' mutex
// for the whole of it, so no write of the CRM falls between the look and the copy.
struct TOwnRecordWrite {
    TSlotHold Hold = TSlotHold::Held;
    bool Written = false;
    std::string TakenRequest;
};
TOwnRecordWrite WriteOwnRecordToSlot(std::uint8_t* view, const std::string& text, std::size_t capacity,
                                     std::size_t viewBytes, TSlotHold hold = TSlotHold::Held);

// True when text and its NUL fit both the agreed capacity and the real view.
bool FitsSlot(const std::string& text, std::size_t capacity, std::size_t viewBytes);

// Copies text and a NUL to the start of the view; the caller has checked FitsSlot.
void CopyToSlot(std::uint8_t* view, const std::string& text);
