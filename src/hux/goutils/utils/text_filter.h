// Character classes and filters for Chinese and printable text, and
// detection of text encodings. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corekit/text_filter.h"

namespace utils {

// IsChineseChar(c): U+4E00 to U+9FA5.
using corekit::IsChineseChar;

// DelNonChineseCharEx(text, replacement): only the characters that pass
// IsAsciiPrintChar or IsChineseChar, in order; each run of removed
// characters that follows a kept one becomes one replacement character.
using corekit::DelNonChineseCharEx;

// Codes 32 to 126, tab, line feed and carriage return.
bool IsAsciiPrintChar(char32_t c);

// As DelNonChineseCharEx, without replacements.
std::string DelNonChineseChar(std::string_view text);

// 1 when the bytes begin with the UTF-8 byte-order mark, else 0.
int64_t DetectBOMType(std::string_view bytes);

// Whether the bytes hold a two-byte GBK code (a lead 0x81-0xFE followed by
// 0x40-0xFE other than 0x7F). UTF-8 Chinese text passes too.
bool HaveAnyGBK(std::string_view bytes);

}  // namespace utils
