#pragma once
// Conversions at the edges: inside the program text is code page 936 (GBK) bytes; it is
// shown through the W entry points as UTF-16 and printed by console tools as UTF-8.
#include <string>
#include <string_view>
#include <vector>

std::wstring GbkToWide(std::string_view gbk);
std::string WideToGbk(std::wstring_view wide);
std::string WideToUtf8(std::wstring_view wide);
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
// Paths as the system's ANSI calls give them, in its ANSI code page.
std::wstring AnsiToWide(std::string_view ansi);

// The program's command line, its name first, taken from the system as UTF-16 so that any
// text arrives as code page 936 whatever the system's code page.
std::vector<std::string> CommandLineAsGbk();
