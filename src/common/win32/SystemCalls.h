#pragma once
// Calls that not every supported Windows has. The program is built for Windows XP's API
// level, so a newer call is not declared at all: its user declares the signature it
// expects and looks the call up at run time, with a fallback for when it is missing.
//
//   using ChangeFilter = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
//   if (auto change = SystemCall<ChangeFilter>("user32.dll", "ChangeWindowMessageFilterEx"))
//       change(window, message, 1, nullptr);
#include <windows.h>

// Looks up an export of a loaded module; false (and fn nullptr) when it is missing.
template <typename Function>
bool ResolveExport(HMODULE module, const char* name, Function& fn) {
    fn = module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
    return fn != nullptr;
}

// An export of a system library that the program has already loaded (kernel32, user32,
// shell32, advapi32, ...: the ones it links), or nullptr where this Windows lacks it.
// Nothing is loaded here, so nothing can come from the search path.
template <typename Function>
Function SystemCall(const char* module, const char* name) {
    Function fn = nullptr;
    ResolveExport(GetModuleHandleA(module), name, fn);
    return fn;
}
