// Character classes, filters and JSON string escaping. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corekit {

// Code point in U+4E00..U+9FA5.
bool IsChineseChar(int32_t r);
// Byte 9, 10, 13 or 0x20..0x7E.
bool IsAsciiPrintChar(uint8_t b);

// Keeps printable ASCII (IsAsciiPrintChar) and Chinese characters; each run
// of other characters that follows a kept one becomes one replacement, a
// run at the start of the text disappears.
std::string DelNonChineseCharEx(std::string_view text, int32_t replacement);

// text for use inside a JSON string: \b \t \n \f \r " and \ escaped with a
// backslash, every other character copied, invalid UTF-8 as U+FFFD.
std::string EscapeJsonStrSimple(std::string_view text);

}  // namespace corekit
