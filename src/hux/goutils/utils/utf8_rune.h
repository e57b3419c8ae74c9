// Reading and writing UTF-8 characters one at a time, shared by the text
// helpers of this package. Thread-safe (no state).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utils {

// What a byte that does not begin a valid character decodes to.
inline constexpr char32_t kRuneError = 0xFFFD;

struct Rune {
  char32_t code;
  size_t size;  // bytes taken from the text; 1 for an invalid byte
};

// The character at the front of a non-empty text. Overlong forms,
// surrogates and codes above U+10FFFF are invalid: (U+FFFD, 1).
Rune DecodeRune(std::string_view text);

// Appends the character in UTF-8; an invalid code is written as U+FFFD.
void AppendRune(std::string& out, char32_t code);

}  // namespace utils
