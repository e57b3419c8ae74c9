/*
 * Converts between UTF-8 bytes and code points without keeping state. Decoding takes the length
 * from the lead byte, checks the continuation bytes and then the range of the value; encoding
 * takes the length from the value.
 */
#include "hux/goutils/utils/utf8_rune.h"

#include <cstdint>

namespace utils {

Rune DecodeRune(std::string_view text) {
  const auto b = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  // The bounds test makes a character cut off at the end of the text invalid instead of reading
  // past it.
  const auto cont = [&](size_t i) { return i < text.size() && (b(i) & 0xC0) == 0x80; };
  const Rune bad{kRuneError, 1};
  const uint8_t lead = b(0);
  if (lead < 0x80) return {lead, 1};
  if (lead < 0xC2) return bad;  // continuation byte or overlong two-byte form
  if (lead < 0xE0) {
    if (!cont(1)) return bad;
    return {static_cast<char32_t>((lead & 0x1F) << 6 | (b(1) & 0x3F)), 2};
  }
  if (lead < 0xF0) {
    if (!cont(1) || !cont(2)) return bad;
    const char32_t c = (lead & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    // E0 80 80 has the right shape but yields 0, which belongs in one byte, so it is refused.
    if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return bad;
    return {c, 3};
  }
  if (lead < 0xF5) {
    if (!cont(1) || !cont(2) || !cont(3)) return bad;
    const char32_t c =
        (lead & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    if (c < 0x10000 || c > 0x10FFFF) return bad;
    return {c, 4};
  }
  return bad;
}

void AppendRune(std::string& out, char32_t code) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = kRuneError;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // U+00E9 becomes C3 A9: the upper bits give 3, the lower six 0x29.
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace utils
