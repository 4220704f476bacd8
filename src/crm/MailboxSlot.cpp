/*
 * Reads, takes and writes NUL-terminated records in a shared byte slot. Both the take and the
 * write look through ReadSlot first, then change the slot according to the record's kind byte.
 * Nothing here locks, so each caller must hold the mutex throughout.
 */
#include "crm/MailboxSlot.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "crm/MailboxRecord.h"

std::string ReadSlot(const std::uint8_t* view, std::size_t capacity, std::size_t viewBytes) {
    if (view == nullptr) return {};
    // The smaller bound wins: with capacity 1024 in a 4096-byte view, a NUL at index 1024 is not
    // found.
    const void* nul = std::memchr(view, 0, std::min(capacity, viewBytes));
    if (nul == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(view), static_cast<const std::uint8_t*>(nul) - view);
}

std::string TakeRequestFromSlot(std::uint8_t* view, std::size_t capacity, std::size_t viewBytes, TSlotHold hold) {
    if (view == nullptr) return {};
    if (hold == TSlotHold::Abandoned) {
        view[0] = 0;
        return {};
    }
    std::string text = ReadSlot(view, capacity, viewBytes);
    // Clearing byte 0 is enough, as ReadSlot then meets a NUL at once.
    if (!text.empty() && (text[0] == mkStateQuery || text[0] == mkDialRequest)) view[0] = 0;
    return text;
}

TOwnRecordWrite WriteOwnRecordToSlot(std::uint8_t* view, const std::string& text, std::size_t capacity,
                                     std::size_t viewBytes, TSlotHold hold) {
    TOwnRecordWrite write;
    write.Hold = hold;
    // A copy, so it survives the overwrite below. Here view must not be null.
    std::string waiting = hold == TSlotHold::Held ? ReadSlot(view, capacity, viewBytes) : std::string();
    const bool dialWaits = !waiting.empty() && waiting[0] == static_cast<char>(mkDialRequest);
    if (!FitsSlot(text, capacity, viewBytes)) {
        if (!dialWaits) view[0] = 0;
        return write;
    }
    if (dialWaits) write.TakenRequest = std::move(waiting);
    CopyToSlot(view, text);
    write.Written = true;
    return write;
}

bool FitsSlot(const std::string& text, std::size_t capacity, std::size_t viewBytes) {
    // Strictly less, to leave room for the NUL: 1023 bytes fit 1024, 1024 do not.
    return text.size() < capacity && text.size() < viewBytes;
}

void CopyToSlot(std::uint8_t* view, const std::string& text) {
    std::memcpy(view, text.data(), text.size());
    view[text.size()] = 0;
}
