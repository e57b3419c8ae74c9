#include "hux/goutils/utils/text_filter.h"

#include <optional>

#include "hux/goutils/utils/utf8_rune.h"

namespace utils {

namespace {

bool Kept(char32_t c) { return IsAsciiPrintChar(c) || IsChineseChar(c); }

std::string Filter(std::string_view text, std::optional<char32_t> replacement) {
  std::string out;
  out.reserve(text.size());
  bool after_kept = false;
  for (size_t pos = 0; pos < text.size();) {
    const Rune r = DecodeRune(text.substr(pos));
    if (Kept(r.code)) {
      out.append(text.substr(pos, r.size));
      after_kept = true;
    } else if (after_kept && replacement) {
      AppendRune(out, *replacement);
      after_kept = false;
    }
    pos += r.size;
  }
  return out;
}

}  // namespace

bool IsAsciiPrintChar(char32_t c) { return (c >= 32 && c <= 126) || c == '\t' || c == '\n' || c == '\r'; }

bool IsChineseChar(char32_t c) { return c >= 0x4E00 && c <= 0x9FA5; }

std::string DelNonChineseChar(std::string_view text) { return Filter(text, std::nullopt); }

std::string DelNonChineseCharEx(std::string_view text, char32_t replacement) {
  return Filter(text, replacement);
}

int64_t DetectBOMType(std::string_view bytes) { return bytes.starts_with("\xEF\xBB\xBF") ? 1 : 0; }

bool HaveAnyGBK(std::string_view bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const auto trail = static_cast<unsigned char>(bytes[i + 1]);
    if (lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
      return true;
    }
  }
  return false;
}

}  // namespace utils
