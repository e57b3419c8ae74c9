// Character classes and filters for Chinese and printable text, and
// detection of text encodings. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace utils {

// Codes 32 to 126, tab, line feed and carriage return.
bool IsAsciiPrintChar(char32_t c);

// U+4E00 to U+9FA5.
bool IsChineseChar(char32_t c);

// Only the characters that pass IsAsciiPrintChar or IsChineseChar, in order.
std::string DelNonChineseChar(std::string_view text);

// The same, but each run of removed characters that follows a kept one
// becomes one replacement character.
std::string DelNonChineseCharEx(std::string_view text, char32_t replacement);

// 1 when the bytes begin with the UTF-8 byte-order mark, else 0.
int64_t DetectBOMType(std::string_view bytes);

// Whether the bytes hold a two-byte GBK code (a lead 0x81-0xFE followed by
// 0x40-0xFE other than 0x7F). UTF-8 Chinese text passes too.
bool HaveAnyGBK(std::string_view bytes);

}  // namespace utils
