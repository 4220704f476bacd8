#pragma once
// A mailbox record: one kind byte, the text (code page 936, no NUL inside), then NUL.
#include <cstdint>
#include <string>

enum TRecordKind : std::uint8_t {
    mkCallerNumber = 1,  // program to CRM: number of an incoming call
    mkBoxState = 2,      // program to CRM: "1" a box is present, "0" none
    mkStateQuery = 3,    // CRM to program: asks for the box state
    mkInfoText = 4,      // program to CRM: a status text
    mkDialRequest = 5,   // CRM to program: the number to dial
};

// The slot's text for a record; the NUL is added by the mailbox's write.
inline std::string MakeRecord(TRecordKind kind, const std::string& text) {
    std::string record(1, static_cast<char>(kind));
    record += text;
    return record;
}
