// The alphabets of the hexadecimal and random texts.
#pragma once

#include <string_view>

namespace utils {

inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";
inline constexpr std::string_view kDigits = "0123456789";
inline constexpr std::string_view kDigitsWithout4 = "012356789";
inline constexpr std::string_view kKeyChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace utils
