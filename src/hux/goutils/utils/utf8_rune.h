// Reading UTF-8 text one character at a time, as the text helpers of this
// package count characters. Thread-safe (no state).
#pragma once

#include <cstddef>
#include <string_view>

#include "corekit/utf8.h"

namespace utils {

// What a byte that does not begin a valid character reads as.
inline constexpr char32_t kRuneError = 0xFFFD;

struct Rune {
  char32_t code;
  size_t size;  // bytes taken from the text; 1 for an invalid byte
};

// The character at the front of a non-empty text. Overlong forms,
// surrogates and codes above U+10FFFF are invalid: (U+FFFD, 1).
inline Rune DecodeRune(std::string_view text) {
  const auto [code, size] = corekit::DecodeRune(text, 0);
  return {code < 0 ? kRuneError : static_cast<char32_t>(code), static_cast<size_t>(size)};
}

}  // namespace utils
