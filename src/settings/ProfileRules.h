#pragma once
// The rules by which the program finds and reads its settings files, free of any system.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Whether a byte begins a two-byte character in the code page of a path.
using TLeadByteTest = bool (*)(unsigned char byte);

// Code page 936: a byte from 0x81 to 0xFE begins a two-byte character whose second byte
// may be a backslash (0x5C).
bool IsGbkLeadByte(unsigned char byte);

// The directory part of a full file path, without a trailing backslash except the one of a
// drive's root ("C:\"). The second byte of a two-byte character is never taken for a
// separator.
std::string SettingsDirectory(std::string_view path, TLeadByteTest isLeadByte);

// The path of a settings file: the directory, a backslash and the file name. A drive's root
// keeps its single backslash.
std::string SettingsFilePath(std::string_view directory, std::string_view fileName);

// Where Windows' file virtualisation keeps this user's copy of a file that a program without
// a manifest wrote into a protected folder: the file's path without its drive, under
// virtualStore ("C:\\Program Files\\Zarvel\\config.ini" lies in virtualStore as
// "Program Files\\Zarvel\\config.ini"). Empty for a path on no drive letter (a network
// share), which is never virtualised.
std::string VirtualStoreFilePath(std::string_view virtualStore, std::string_view path);

// A profile value as a 32-bit signed integer: leading spaces, one sign, then decimal digits,
// or hexadecimal digits after "$", "x", "X", "0x" or "0X". Hexadecimal is the 32-bit
// pattern ("$FFFFFFFF" is -1). Nothing else is an integer, nor is a value beyond 32 bits.
std::optional<std::int32_t> ParseProfileInteger(std::string_view text);
