// Byte escapings of URL-form text. The exact bytes are part of the
// canonical connection keys shared between packages, so both escapings
// write "%" and two uppercase hexadecimal digits and nothing else varies.
// Thread-safe (pure functions).
#pragma once

#include <string>
#include <string_view>

namespace corekit {

// URL query component: A-Z a-z 0-9 - _ . ~ unchanged, a blank as "+",
// every other byte (each byte of a UTF-8 character too) as %XX.
std::string QueryEscape(std::string_view s);

// Minimal escaping: only the bytes 0x00..0x1F and % & + = ? as %XX; every
// other byte is copied. Decodes back exactly under query unescaping.
std::string UrlEncode0(std::string_view s);

// Reverse of QueryEscape: "+" is a blank, %XX (either case) the byte.
// A "%" without two hexadecimal digits after it makes the whole text
// invalid, and the result is empty.
std::string QueryUnescape(std::string_view s);

}  // namespace corekit
