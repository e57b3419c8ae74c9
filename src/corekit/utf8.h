// UTF-8 decoding and encoding shared by the text helpers. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace corekit {

// Code point written for bytes that are not valid UTF-8.
inline constexpr int32_t kRuneError = 0xFFFD;

// Decodes one UTF-8 sequence at s[i] (i < s.size()); returns the code point
// and its length, or (-1, 1) for a byte that does not start a valid sequence
// (overlong forms and surrogates included).
std::pair<int32_t, int> DecodeRune(std::string_view s, size_t i);

// Appends r in UTF-8; a value that is no code point becomes U+FFFD.
void AppendRune(std::string& out, int64_t r);

}  // namespace corekit
