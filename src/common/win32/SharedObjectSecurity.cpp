#include "common/win32/SharedObjectSecurity.h"

#include <sddl.h>

#include <string>
#include <vector>

#include "common/SharedObjectAccess.h"

namespace {
// The process's user as "S-1-5-21-...": the log-on user, also when the process is elevated.
std::wstring ProcessUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    std::wstring text;
    LPWSTR sid = nullptr;
    if (size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
        text = sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return text;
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
    const std::string sddl = SharedObjectSddl(std::string(user.begin(), user.end()), WindowsMajorVersion());
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(std::wstring(sddl.begin(), sddl.end()).c_str(),
                                                              SDDL_REVISION_1, &FDescriptor, nullptr))
        FDescriptor = nullptr;
    FAttributes = SECURITY_ATTRIBUTES{sizeof FAttributes, FDescriptor, FALSE};
}

TSharedObjectSecurity::~TSharedObjectSecurity() {
    if (FDescriptor != nullptr) LocalFree(FDescriptor);
}
