#include "hux/goutils/utils/text_filter.h"

#include "hux/goutils/utils/utf8_rune.h"

namespace utils {

bool IsAsciiPrintChar(char32_t c) {
  return (c >= 32 && c <= 126) || c == '\t' || c == '\n' || c == '\r';
}

std::string DelNonChineseChar(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const Rune r = DecodeRune(text.substr(pos));
    if (IsAsciiPrintChar(r.code) || IsChineseChar(static_cast<int32_t>(r.code))) {
      out.append(text.substr(pos, r.size));
    }
    pos += r.size;
  }
  return out;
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
