#include "hux/plg/wredis/wredis_texts.h"

#include <charconv>

namespace wredis {

bool IsTrueText(std::string_view text, bool withShi) {
  for (std::string_view t : {"true", "TRUE", "1", "YES", "yes"}) {
    if (text == t) return true;
  }
  return withShi && text == "是";
}

std::optional<int64_t> ParseDecimal(std::string_view text) {
  int64_t v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
  return v;
}

std::vector<std::string> SplitElements(std::string_view text) {
  std::vector<std::string> out;
  for (size_t from = 0;;) {
    const size_t comma = text.find(',', from);
    out.emplace_back(text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (comma == std::string_view::npos) return out;
    from = comma + 1;
  }
}

std::vector<std::string> SplitPatterns(std::string_view text) {
  std::vector<std::string> out;
  for (auto& e : SplitElements(text)) {
    if (e.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(std::move(e));
  }
  return out;
}

}  // namespace wredis
