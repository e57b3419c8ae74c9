// Escaping texts for SQL literals and JSON strings, and decoding backslash
// escapes. The escapers read the text as UTF-8 and write every byte that
// does not begin a valid character as U+FFFD. Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>

#include "corekit/text_filter.h"

namespace utils {

// EscapeJsonStrSimple(text): \b \t \n \f \r \" \\ escaped; every other
// character copied as it is.
using corekit::EscapeJsonStrSimple;

// Every "'" and every backslash doubled.
std::string EscapeSQLStr(std::string_view text);

// As EscapeJsonStrSimple, and every character from U+0080 up written as
// "\u" escapes (UTF-16 surrogate pairs above U+FFFF), so the result is
// plain ASCII.
std::string EscapeJsonStr(std::string_view text);

// Decodes backslash escapes (\" \' \/ \\ \a \b \f \n \r \t \v); any other
// escaped byte stands for itself, a final lone backslash is dropped.
std::string UnEscapeStr4Line(std::string_view text);

// Text from outside as it goes into one log line or one record: line feed
// and carriage return as "\n" and "\r", every other control character
// but the tab (and DEL) as "\x" and two hex digits, and the UTF-8 of the
// C1 controls (U+0080..U+009F, NEL and CSI among them) and of the line and
// paragraph separators (U+2028, U+2029) as "\u" and four hex digits, so
// no text can start a line of its own or steer a terminal. Other bytes
// stay.
std::string QuoteControls(std::string_view text);

}  // namespace utils
