/*
 * Builds the descriptor as plain text without asking the system anything; the caller supplies the
 * user's SID and the Windows version.
 */
#include "common/SharedObjectAccess.h"

std::string SharedObjectSddl(std::string_view userSid, unsigned windowsMajorVersion) {
    std::string sddl = "D:P(A;;GA;;;";
    sddl += userSid;
    sddl += ")(A;;GA;;;SY)(A;;GA;;;BA)";
    // Major version 5 (Windows XP) gets no label part, and neither does 0, which stands for a
    // version that could not be read.
    if (windowsMajorVersion >= kFirstWindowsWithLabels) sddl += "S:(ML;;NW;;;ME)";
    return sddl;
}
