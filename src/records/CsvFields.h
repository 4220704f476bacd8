#pragma once
// Fields of the journal's CSV lines, made so that a spreadsheet (Excel, WPS) shows them as
// they are. Texts are code page 936: no byte of a double-byte character is a quote or a
// comma, and none begins a field, so the rules work on bytes.
#include <cstddef>
#include <string>

// A text: quoted when it holds a comma, a quote or a line end (quotes doubled). A text that
// a spreadsheet would take for a formula (beginning with = + - @, a tab or a CR) gets an
// apostrophe before it, so that it stays text whoever wrote it.
std::string CsvText(const std::string& text);
// A telephone number, or what was asked to be dialled: a spreadsheet would read
// "013800138000" as the number 13800138000 (or 1.38E+10), and "1-2" as a date. A text of
// printable ASCII without a quote, of at most kLiteralNumberLimit bytes, is written as the
// formula ="...": one string literal, whose value is that text and nothing else, whatever
// it holds. Any other text is written as CsvText writes it.
inline constexpr std::size_t kLiteralNumberLimit = 200;  // a literal in a formula holds 255 at most
std::string CsvNumber(const std::string& number);
