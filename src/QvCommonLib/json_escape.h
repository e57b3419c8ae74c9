// Escaping of text inside JSON strings and the decoding of backslash and
// percent escapes. Both accept any bytes. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace QvCommonLib {

// Appends text as the inside of a JSON string: quote, backslash and the
// control characters escaped ("\b \t \n \f \r", else "\u00XX"); with
// escNonASCII every character above U+007F as "\uXXXX" (surrogate pairs
// above U+FFFF), else as UTF-8. A byte that is not valid UTF-8 counts as
// U+FFFD. Hex digits are upper case.
void EscapeJsonbyte(std::string_view text, bool escNonASCII, std::string& dst);

// Appends text with backslash escapes resolved (\" \' \/ \\ \a \b \f \n
// \r \t \v, and \u with up to four hex digits); any other escaped byte
// keeps its backslash. With percent, "%" and two hex digits give that
// byte, except below 0x20 and for the codes of hex digits, which stay.
void UnEscapeStr(std::string_view text, bool percent, std::string& dst);

}  // namespace QvCommonLib
