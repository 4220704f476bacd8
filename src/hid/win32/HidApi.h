/*
 * Describes HID.dll's binary interface by hand: the records it fills in and the pointer types its
 * exports are called through. Layouts and calling convention must match the DLL's own, because an
 * address looked up by name carries no type for the compiler to check.
 */
#pragma once
// The HID.dll calls the program uses, with the types they take. The library is loaded at
// run time, so only pointer types are declared.
#include <windows.h>

struct HIDD_ATTRIBUTES {
    ULONG Size;
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
};

struct HIDP_CAPS {
    USHORT Usage;
    USHORT UsagePage;
    USHORT InputReportByteLength;
    USHORT OutputReportByteLength;
    USHORT FeatureReportByteLength;
    // Keeps the later fields at their offsets: 5 * 2 bytes before it, 34 here and 10 * 2 after it
    // make 64.
    USHORT Reserved[17];
    USHORT NumberLinkCollectionNodes;
    USHORT NumberInputButtonCaps;
    USHORT NumberInputValueCaps;
    USHORT NumberInputDataIndices;
    USHORT NumberOutputButtonCaps;
    USHORT NumberOutputValueCaps;
    USHORT NumberOutputDataIndices;
    USHORT NumberFeatureButtonCaps;
    USHORT NumberFeatureValueCaps;
    USHORT NumberFeatureDataIndices;
};
// One 4-byte and three 2-byte fields make 10 bytes, padded to 12 for the ULONG's alignment.
static_assert(sizeof(HIDD_ATTRIBUTES) == 12);
static_assert(sizeof(HIDP_CAPS) == 64);

using PHIDP_PREPARSED_DATA = struct HIDP_PREPARSED_DATA_*;

using HidD_GetHidGuid_t = void(WINAPI*)(GUID* HidGuid);
using HidD_GetAttributes_t = BOOLEAN(WINAPI*)(HANDLE HidDeviceObject, HIDD_ATTRIBUTES* Attributes);
using HidD_GetPreparsedData_t = BOOLEAN(WINAPI*)(HANDLE HidDeviceObject, PHIDP_PREPARSED_DATA* PreparsedData);
using HidD_FreePreparsedData_t = BOOLEAN(WINAPI*)(PHIDP_PREPARSED_DATA PreparsedData);
using HidP_GetCaps_t = LONG(WINAPI*)(PHIDP_PREPARSED_DATA PreparsedData, HIDP_CAPS* Capabilities);
using HidD_SetFeature_t = BOOLEAN(WINAPI*)(HANDLE HidDeviceObject, PVOID ReportBuffer, ULONG ReportBufferLength);
