#pragma once
// Conversions at the edges: inside the program text is code page 936 (GBK) bytes; it is
// shown through the W entry points as UTF-16 and printed by console tools as UTF-8.
#include <string>
#include <string_view>

std::wstring GbkToWide(std::string_view gbk);
std::string WideToGbk(std::wstring_view wide);
std::string WideToUtf8(std::wstring_view wide);
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
