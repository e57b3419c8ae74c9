#include "hux/goutils/utils/number_text.h"

#include <charconv>
#include <system_error>

namespace utils {

namespace {

// from_chars takes no "+"; after one, a second sign must not slip through.
bool DropPlus(std::string_view& text) {
  if (!text.starts_with('+')) return true;
  text.remove_prefix(1);
  return !text.empty() && text[0] != '+' && text[0] != '-';
}

template <class T, class... Fmt>
bool ParseWhole(std::string_view text, T& value, Fmt... fmt) {
  if (!DropPlus(text) || text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, fmt...);
  return ec == std::errc() && ptr == end;
}

}  // namespace

int64_t StrToIntDef(std::string_view text, int64_t def) {
  int64_t v = 0;
  return ParseWhole(text, v, 10) ? v : def;
}

int64_t StrToInt64Def(std::string_view text, int64_t def) {
  int64_t v = 0;
  if (ParseWhole(text, v, 10)) return v;
  if (text.starts_with("0x") && text.size() > 2 && text[2] != '+' && text[2] != '-' &&
      ParseWhole(text.substr(2), v, 16)) {
    return v;
  }
  return def;
}

int8_t StrToInt8Def(std::string_view text, int8_t def) {
  return static_cast<int8_t>(static_cast<uint8_t>(StrToInt64Def(text, def) & 0xFF));
}

double StrToFloat64Def(std::string_view text, double def) {
  double v = 0;
  return ParseWhole(text, v, std::chars_format::general) ? v : def;
}

float StrToFloat32Def(std::string_view text, float def) {
  float v = 0;
  return ParseWhole(text, v, std::chars_format::general) ? v : def;
}

}  // namespace utils
