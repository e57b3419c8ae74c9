#include "hux/goutils/utils/text_affix.h"

#include <cstdio>

#include "hux/goutils/utils/utf8_rune.h"

namespace utils {

std::string Trim(std::string_view text) {
  constexpr std::string_view kSpace = " \r\n\t";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

std::string LeftStr(std::string_view text, int64_t n) {
  size_t pos = 0;
  for (int64_t i = 0; i < n && pos < text.size(); ++i) pos += DecodeRune(text.substr(pos)).size;
  return std::string(text.substr(0, pos));
}

std::string CheckAddPrefix(std::string_view text, std::string_view prefix) {
  if (text.starts_with(prefix)) return std::string(text);
  return std::string(prefix).append(text);
}

std::string CheckAddSuffix(std::string_view text, std::string_view suffix) {
  if (text.ends_with(suffix)) return std::string(text);
  return std::string(text).append(suffix);
}

std::pair<std::string, bool> CheckTrimPrefix(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return {std::string(text), false};
  return {std::string(text.substr(prefix.size())), true};
}

std::pair<std::string, bool> CheckTrimSuffix(std::string_view text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return {std::string(text), false};
  return {std::string(text.substr(0, text.size() - suffix.size())), true};
}

std::pair<std::string, bool> CheckTrimQuoteString(std::string_view text, std::string_view left,
                                                   std::string_view right) {
  if (text.size() <= left.size() + right.size() || !text.starts_with(left) ||
      !text.ends_with(right)) {
    return {std::string(text), false};
  }
  return {std::string(text.substr(left.size(), text.size() - left.size() - right.size())), true};
}

std::string CombineIfNotEmpty(std::string_view head, std::string_view text) {
  if (text.empty()) return {};
  return std::string(head).append(text);
}

std::string ReplaceMultiSpace2One(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

std::string ObjectHexAddr(const void* object) {
  char buf[2 + 2 * sizeof(uintptr_t) + 1];
  std::snprintf(buf, sizeof buf, "0x%jx", static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(object)));
  return buf;
}

}  // namespace utils
