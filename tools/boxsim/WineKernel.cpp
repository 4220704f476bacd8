#include "WineKernel.h"

#include <windows.h>

#include <string>

namespace wine_kernel {

void* Export(const char* name) {
    // By full path: a module of that name anywhere else on the search path is not Wine's.
    static const HMODULE kernel = [] {
        char directory[MAX_PATH];
        const UINT length = GetSystemDirectoryA(directory, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return HMODULE{};
        return LoadLibraryA((std::string(directory) + "\\ntoskrnl.exe").c_str());
    }();
    if (!kernel) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(kernel, name));
}

void* EventNeverSet() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

unsigned long ProcessId() { return GetCurrentProcessId(); }

}  // namespace wine_kernel
