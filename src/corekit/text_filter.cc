/*
 * Walks a text character by character with DecodeRune and builds a new string from it. Both
 * walkers copy the source bytes of what they keep instead of encoding them again, and step on by
 * the decoded length. An undecodable byte arrives as -1, so each handles that value itself.
 */
#include "corekit/text_filter.h"

#include "corekit/utf8.h"

namespace corekit {

bool IsChineseChar(int32_t r) { return r >= 0x4E00 && r <= 0x9FA5; }

bool IsAsciiPrintChar(uint8_t b) { return b == 9 || b == 10 || b == 13 || (b >= 0x20 && b <= 0x7E); }

std::string DelNonChineseCharEx(std::string_view text, int32_t replacement) {
  std::string out;
  bool after_kept = false;
  for (size_t i = 0; i < text.size();) {
    auto [r, len] = DecodeRune(text, i);
    // The bound of 0x80 comes before the cast: U+0141 cut to 8 bits is 0x41, which would pass as
    // printable.
    bool keep = (r >= 0 && r < 0x80 && IsAsciiPrintChar(static_cast<uint8_t>(r))) || IsChineseChar(r);
    if (keep) {
      out.append(text.substr(i, len));
    } else if (after_kept) {
      AppendRune(out, replacement);
    }
    after_kept = keep;
    i += len;
  }
  return out;
}

std::string EscapeJsonStrSimple(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size();) {
    auto [r, len] = DecodeRune(text, i);
    switch (r) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case -1: AppendRune(out, kRuneError); break;
      default: out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace corekit
