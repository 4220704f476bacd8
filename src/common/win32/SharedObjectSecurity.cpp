/*
 * Turns the process's user and the Windows version into security attributes, once, in the
 * constructor. The user's SID comes from the process token, SharedObjectSddl makes the text, and
 * the system converts that into a descriptor. A failed step leaves FDescriptor empty, which makes
 * Attributes() answer nullptr.
 */
#include "common/win32/SharedObjectSecurity.h"

#include <sddl.h>

#include <string>
#include <vector>

#include "common/SharedObjectAccess.h"
#include "common/win32/Handles.h"

namespace {
// The process's user as "S-1-5-21-...": the log-on user, also when the process is elevated.
std::wstring ProcessUserSid() {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return {};
    const THandle token(opened);
    DWORD size = 0;
    // This call is meant to fail: it only reports the bytes needed, and size stays 0 if it cannot.
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    LPWSTR sid = nullptr;
    if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, user.data(), size, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid))
        return {};
    // Frees the system's string on return, after the result has been copied from it.
    const TLocalMemory owned(sid);
    return sid;
}

unsigned WindowsMajorVersion() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExW(&version) ? version.dwMajorVersion : 0;
}
}  // namespace

TSharedObjectSecurity::TSharedObjectSecurity() {
    const std::wstring user = ProcessUserSid();
    if (user.empty()) return;
    // A SID's text is plain ASCII, so converting it character by character loses nothing.
    const std::string sddl = SharedObjectSddl(std::string(user.begin(), user.end()), WindowsMajorVersion());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(std::wstring(sddl.begin(), sddl.end()).c_str(),
                                                              SDDL_REVISION_1, &descriptor, nullptr))
        return;
    FDescriptor.Reset(descriptor);
    // FAttributes only borrows the descriptor that FDescriptor frees, so the object must outlive
    // the use of its attributes. FALSE keeps child processes from inheriting the handle.
    FAttributes = SECURITY_ATTRIBUTES{sizeof FAttributes, descriptor, FALSE};
}
