// Base64 decoding, URL escaping and UTF-8 trimming. Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"

namespace utils {

// Standard alphabet; a text whose length is a multiple of 4 is read with
// "=" padding, any other length without. CR and LF are skipped. On bad
// input: the bytes decoded so far and "illegal base64 data at input byte
// <offset>".
std::pair<std::string, corekit::Error> Base64Decode(std::string_view text);

// URL escaping, byte by byte: letters, digits and "-._~" stay; of the
// reserved "$&+,/:;=?@" mode 1 escapes only "?", mode 2 only "@", "/" and
// ":", mode 4 none, every other mode all; a blank is "+" in mode 3 and
// "%20" otherwise; every other byte becomes "%XX" (upper-case hex).
std::string EscapeExUrl(std::string_view text, int mode);
inline std::string UrlEncodeStr(std::string_view text) { return EscapeExUrl(text, 3); }

// The longest run of whole, valid UTF-8 characters from the start that
// takes at most n bytes; invalid bytes are dropped on the way.
std::string TrimUtf8Buf(std::string_view bytes, int64_t n);
inline std::string TrimUtf8Str(std::string_view text, int64_t n) { return TrimUtf8Buf(text, n); }

}  // namespace utils
