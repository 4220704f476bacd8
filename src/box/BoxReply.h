#pragma once
// What a box line means. Codes are compared case-sensitively on the line's first bytes;
// whatever follows a code is ignored, except the caller number after "ATN" or "ATCID".
#include <string>
#include <string_view>

#include "box/PendingOp.h"

enum class TBoxReplyKind {
    Ignored,       // too short, garbled or unknown: no message, nothing changes
    CallerNumber,  // "ATN" or "ATCID", then the number (possibly empty)
    DialDone,      // "ATDOK": the dialling sequence decides what follows
    Status,        // any other known reply: a status text, and maybe the pending op cleared
};

struct TBoxReply {
    TBoxReplyKind Kind = TBoxReplyKind::Ignored;
    std::string_view Text;         // caller number, or the status message
    bool ClearsPendingOp = false;  // Status only
};

TBoxReply InterpretBoxLine(std::string_view line);
