#pragma once
// Who may open the named objects that the monitor shares with other processes of the same
// log-on: the CRM mailbox's mapping, its mutex and the single-instance mutex. Made with the
// process's default security, an elevated monitor's objects would be closed to a CRM that is
// not elevated, and to the monitor's own later start.
#include <string>
#include <string_view>

// Windows Vista (6.0) is the first Windows with integrity levels and their labels.
constexpr unsigned kFirstWindowsWithLabels = 6;

// The objects' security descriptor in the system's text form (SDDL): full access for the
// log-on user (userSid, as "S-1-5-21-..."), SYSTEM and the administrators, and for nobody
// else, with no entries inherited. Where Windows has integrity levels (windowsMajorVersion
// 6 or later), a medium label as well, so that a process at medium level or above may write
// whatever level made the object (without it, an elevated maker's high level would keep
// every writer below high out).
std::string SharedObjectSddl(std::string_view userSid, unsigned windowsMajorVersion);
