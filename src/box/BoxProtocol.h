#pragma once
// The caller-ID box's protocol: how it is recognised among the system's HID interfaces, the
// report IDs it speaks in and the commands it takes. Its replies are read in BoxReply.h, its
// lines gathered in ChunkList.h.
//
// The box says its lines in input reports with ID kTextReportId, and takes each command one
// character per feature report with ID kCommandReportId: {kCommandReportId, character}.
#include <cstdint>
#include <string>

inline constexpr std::uint16_t kBoxVendor = 0x0C70;
inline constexpr std::uint16_t kBoxProduct = 0x0000;

inline constexpr std::uint8_t kTextReportId = 4;
inline constexpr std::uint8_t kCommandReportId = 6;

// Every command ends with CR LF.
inline std::string DialCommand(const std::string& number) { return "ATD" + number + "\r\n"; }
inline constexpr const char* kHangUpCommand = "ATH\r\n";
inline constexpr const char* kStrongSignalCommand = "ATS\r\n";
inline constexpr const char* kWeakSignalCommand = "ATE\r\n";

// How long after the box confirmed the last dial step the line is hung up, in ms: the time a
// person has to lift the handset.
inline constexpr std::uint32_t kHangUpDelayMs = 10000;

// How long a command's answer is waited for, in ms, before the box counts as not answering.
// A dial is answered once the box has dialled the number, which takes seconds of tones; a
// hang-up or a signal level at once.
inline constexpr std::uint32_t kDialReplyWaitMs = 15000;
inline constexpr std::uint32_t kQuickReplyWaitMs = 5000;
