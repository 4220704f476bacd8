#pragma once
// Wine's kernel, ntoskrnl.exe, loaded into this process: what lets boxsim host device
// objects of the Wine server the way Wine's winedevice.exe hosts a driver.
namespace wine_kernel {

// The address of an export of ntoskrnl.exe, loaded from the system directory on first use;
// nullptr when there is no such module (not Wine) or it lacks the export.
void* Export(const char* name);

// A new event that nothing ever sets.
void* EventNeverSet();

// This process's id, for names that must differ between processes.
unsigned long ProcessId();

}  // namespace wine_kernel
