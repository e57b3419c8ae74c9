#include "hux/goutils/utils/text_affix.h"

namespace utils {

std::string CheckAddPrefix(std::string_view text, std::string_view prefix) {
  if (text.starts_with(prefix)) return std::string(text);
  return std::string(prefix).append(text);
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

}  // namespace utils
