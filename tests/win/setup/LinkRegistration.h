#pragma once
// What the installers register for tel: and callto: links, read back whole: every key and
// value under a registry key as lines, so that a test compares a tree in one expectation.
// The installers have the bitness of the test, so its registry view is theirs.
#include <windows.h>
#include <gtest/gtest.h>
#include <shlwapi.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Installed.h"
#include "common/win32/Text.h"

inline constexpr const wchar_t* kLinkSchemes[] = {L"tel", L"callto"};
inline constexpr const wchar_t* kLinkProgIdKey = L"Software\\Classes\\CallMonitor.Url";
inline constexpr const wchar_t* kProgramKey = L"Software\\Zarvel\\CallMonitor";
inline constexpr const wchar_t* kCapabilitiesKey = L"Software\\Zarvel\\CallMonitor\\Capabilities";
inline constexpr const wchar_t* kRegisteredApplicationsKey = L"Software\\RegisteredApplications";
inline constexpr const wchar_t* kRegisteredName = L"CallMonitor";
inline const std::wstring kLinkDescription = kProduct + L" " + GbkToWide("拨号链接");

inline std::wstring SchemeKey(const std::wstring& scheme) { return L"Software\\Classes\\" + scheme; }

// Every value under root\key and its subkeys, one line each: "subkey\name=data", with an
// empty subkey for the key's own values and an empty name for a default value; sorted.
// Empty when the key does not exist.
inline std::vector<std::wstring> KeyTree(HKEY root, const std::wstring& key, const std::wstring& prefix = L"") {
    std::vector<std::wstring> lines;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return lines;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        BYTE data[2048] = {};
        DWORD size = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        if (RegEnumValueW(handle, index, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        std::wstring text;
        if (type == REG_SZ || type == REG_EXPAND_SZ) text = reinterpret_cast<const wchar_t*>(data);
        else if (type == REG_DWORD) text = L"dword:" + std::to_wstring(*reinterpret_cast<const DWORD*>(data));
        else text = L"type " + std::to_wstring(type);
        lines.push_back(prefix + L"\\" + name + L"=" + text);
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(handle, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::vector<std::wstring> sub =
            KeyTree(handle, name, prefix.empty() ? std::wstring(name) : prefix + L"\\" + name);
        lines.insert(lines.end(), sub.begin(), sub.end());
    }
    RegCloseKey(handle);
    std::sort(lines.begin(), lines.end());
    return lines;
}

inline bool KeyExists(HKEY root, const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

inline std::optional<std::wstring> RegisteredApplication() {
    wchar_t data[1024] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kRegisteredApplicationsKey, kRegisteredName, RRF_RT_REG_SZ, nullptr, data,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

// The keys that make a link run the installed program: under the ProgID and under a scheme's
// own key alike, with the program's path in quotes and the link as its one argument.
inline std::vector<std::wstring> LinkHandlerTree(const std::wstring& description, const std::wstring& program) {
    std::vector<std::wstring> lines{L"\\=" + description, L"\\URL Protocol=", L"DefaultIcon\\=" + program + L",0",
                                    L"shell\\open\\command\\=\"" + program + L"\" \"%1\""};
    std::sort(lines.begin(), lines.end());
    return lines;
}

inline std::vector<std::wstring> ExpectedProgIdTree(const std::filesystem::path& program = InstalledProgram()) {
    std::vector<std::wstring> lines = LinkHandlerTree(kLinkDescription, program.wstring());
    lines.push_back(L"\\FriendlyTypeName=" + kLinkDescription);
    std::sort(lines.begin(), lines.end());
    return lines;
}

inline std::vector<std::wstring> ExpectedCapabilitiesTree(const std::filesystem::path& program = InstalledProgram()) {
    std::vector<std::wstring> lines{
        L"\\ApplicationName=" + kProduct,
        L"\\ApplicationDescription=" + GbkToWide("用来电盒拨打网页、邮件和通讯录中的电话号码链接（tel: 和 callto:）。"),
        L"\\ApplicationIcon=" + program.wstring() + L",0", L"URLAssociations\\tel=CallMonitor.Url",
        L"URLAssociations\\callto=CallMonitor.Url"};
    std::sort(lines.begin(), lines.end());
    return lines;
}

inline std::vector<std::wstring> ExpectedSchemeTree(const std::filesystem::path& program = InstalledProgram()) {
    return LinkHandlerTree(L"URL:" + kLinkDescription, program.wstring());
}

// Another program's handler of a scheme (a softphone), written as such a program writes it:
// over whatever the key holds, in the machine's classes or the installing user's own.
inline void TakeSchemeAsAnotherProgram(HKEY root, const std::wstring& scheme) {
    HKEY key = nullptr;
    RegCreateKeyExW(root, SchemeKey(scheme).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    const std::wstring description = L"URL:Softphone";
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(description.c_str()),
                   static_cast<DWORD>((description.size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(key, L"URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof L"");
    RegCloseKey(key);
    const std::wstring command = L"\"C:\\Program Files\\Softphone\\softphone.exe\" --dial \"%1\"";
    RegCreateKeyExW(root, (SchemeKey(scheme) + L"\\shell\\open\\command").c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                    nullptr, &key, nullptr);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Removes both schemes' keys, the machine's and this user's: each test starts from none.
inline void RemoveSchemeKeys() {
    for (const wchar_t* scheme : kLinkSchemes)
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) SHDeleteKeyW(root, SchemeKey(scheme).c_str());
}

// Removes whatever an installer registered for links, and both schemes' keys: each test starts
// from a machine without them.
inline void RemoveLinkRegistration() {
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, kLinkProgIdKey);
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, kProgramKey);
    SHDeleteEmptyKeyW(HKEY_LOCAL_MACHINE, L"Software\\Zarvel");
    SHDeleteValueW(HKEY_LOCAL_MACHINE, kRegisteredApplicationsKey, kRegisteredName);
    RemoveSchemeKeys();
}

// What is left of the links' registration that is the program's alone, for a failure's
// message; empty when nothing is. (A scheme's own key is checked by the tests that know
// whose it is.)
inline std::string LinkRegistrationLeft() {
    std::string left;
    if (KeyExists(HKEY_LOCAL_MACHINE, kLinkProgIdKey)) left += " ProgID;";
    if (KeyExists(HKEY_LOCAL_MACHINE, kProgramKey)) left += " program's key;";
    if (RegisteredApplication()) left += " RegisteredApplications value;";
    if (KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Zarvel")) left += " publisher's key;";
    return left;
}

// Other programs' handlers of the schemes (a softphone's), each taken as such a program takes
// it, and what each left there: an installer must leave them as they are.
struct TOtherProgram {
    HKEY Root;  // its handler among the machine's classes or the installing user's
    const wchar_t* Scheme;
};

class TOtherPrograms {
public:
    void Take(const std::vector<TOtherProgram>& programs) {
        for (const TOtherProgram& program : programs) {
            TakeSchemeAsAnotherProgram(program.Root, program.Scheme);
            FLeft.emplace_back(program, KeyTree(program.Root, SchemeKey(program.Scheme)));
        }
    }
    bool Have(const std::wstring& scheme) const {
        return std::any_of(FLeft.begin(), FLeft.end(), [&](const auto& left) { return scheme == left.first.Scheme; });
    }
    void ExpectUntouched(const char* when) const {
        for (const auto& [program, tree] : FLeft) {
            EXPECT_EQ(KeyTree(program.Root, SchemeKey(program.Scheme)), tree)
                << WideToUtf8(program.Scheme) << " " << when;
            if (program.Root == HKEY_CURRENT_USER && !Have(program.Scheme, HKEY_LOCAL_MACHINE)) {
                EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, SchemeKey(program.Scheme)))
                    << WideToUtf8(program.Scheme) << " is the installing user's, " << when;
            }
        }
    }

private:
    bool Have(const std::wstring& scheme, HKEY root) const {
        return std::any_of(FLeft.begin(), FLeft.end(),
                           [&](const auto& left) { return scheme == left.first.Scheme && root == left.first.Root; });
    }
    std::vector<std::pair<TOtherProgram, std::vector<std::wstring>>> FLeft;
};

// The program declared for both schemes, and each scheme that no other program has run by it.
inline void ExpectRegisteredForLinks(const TOtherPrograms& others,
                                     const std::filesystem::path& program = InstalledProgram()) {
    EXPECT_EQ(KeyTree(HKEY_LOCAL_MACHINE, kLinkProgIdKey), ExpectedProgIdTree(program));
    EXPECT_EQ(KeyTree(HKEY_LOCAL_MACHINE, kCapabilitiesKey), ExpectedCapabilitiesTree(program));
    EXPECT_EQ(RegisteredApplication(), std::wstring(kCapabilitiesKey));
    for (const wchar_t* scheme : kLinkSchemes) {
        if (others.Have(scheme)) continue;
        EXPECT_EQ(KeyTree(HKEY_LOCAL_MACHINE, SchemeKey(scheme)), ExpectedSchemeTree(program)) << WideToUtf8(scheme);
    }
    others.ExpectUntouched("after the install");
}

// Nothing of the registration left, and no scheme's key but the other programs'.
inline void ExpectUnregisteredForLinks(const TOtherPrograms& others) {
    EXPECT_EQ(LinkRegistrationLeft(), "");
    for (const wchar_t* scheme : kLinkSchemes) {
        if (others.Have(scheme)) continue;
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, SchemeKey(scheme))) << WideToUtf8(scheme);
    }
    others.ExpectUntouched("after the uninstall");
}
