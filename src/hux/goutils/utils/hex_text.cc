#include "hux/goutils/utils/hex_text.h"

#include <algorithm>

#include "hux/goutils/utils/text_alphabets.h"
#include "hux/goutils/utils/utf8_rune.h"

namespace utils {

bool IsHexChar(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int64_t HexValue(char32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return static_cast<int64_t>(c) - 55;
}

std::string Binary2Hex(std::string_view bytes) { return BufToHexStr(bytes, 0, ""); }

int64_t HexToInt(std::string_view text) {
  uint64_t value = 0;  // unsigned: a long text wraps instead of overflowing
  for (size_t pos = 0; pos < text.size();) {
    const Rune r = DecodeRune(text.substr(pos));
    value = value * 16 + static_cast<uint64_t>(HexValue(r.code));
    pos += r.size;
  }
  return static_cast<int64_t>(value);
}

std::string DecimalToAny(int64_t number, int64_t base, int64_t width) {
  if (number < 0 || base < 2 || base > static_cast<int64_t>(kHexDigits.size())) return "ERROR";
  std::string digits;
  for (; number != 0; number /= base) digits += kHexDigits[number % base];
  if (static_cast<int64_t>(digits.size()) > width) return "ERROR";
  digits.append(width - digits.size(), '0');
  std::reverse(digits.begin(), digits.end());
  return digits;
}

}  // namespace utils
