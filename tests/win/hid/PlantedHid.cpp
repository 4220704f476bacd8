// A decoy HID.dll: if the program ever loads it, the test sees its marker export.
#include <windows.h>

extern "C" __declspec(dllexport) void PlantedMarker() {}
extern "C" __declspec(dllexport) void WINAPI HidD_GetHidGuid(GUID* guid) { *guid = GUID{}; }
