/*
 * Cuts texts at separators or delimiters and merges lists without duplicates. Split2Str and
 * Split3Str rest on SplitN and copy its parts; SplitN itself returns views, so the text behind
 * them must outlive the result.
 */
#include "corekit/text_split.h"

#include <unordered_set>

#include "corekit/text_trim.h"
#include "corekit/utf8.h"

namespace corekit {

std::vector<std::string_view> SplitN(std::string_view text, std::string_view sep, int n) {
  std::vector<std::string_view> parts;
  // Stops one part short of n, since the rest is added after the loop; an n of 0 or less yields no
  // parts.
  while (static_cast<int>(parts.size()) + 1 < n && !text.empty()) {
    size_t cut = sep.empty() ? DecodeRune(text, 0).second : text.find(sep);
    if (cut == std::string_view::npos) break;
    parts.push_back(text.substr(0, cut));
    text.remove_prefix(cut + sep.size());
    // With an empty separator nothing follows the last character, whereas "a," cut at "," still
    // ends in an empty part.
    if (text.empty() && sep.empty()) return parts;
  }
  if (n > 0 && !(sep.empty() && text.empty() && parts.empty())) parts.push_back(text);
  return parts;
}

std::pair<std::string, std::string> Split2Str(std::string_view text, std::string_view sep) {
  auto parts = SplitN(text, sep, 2);
  std::pair<std::string, std::string> out;
  if (parts.size() > 0) out.first = parts[0];
  if (parts.size() > 1) out.second = parts[1];
  return out;
}

std::tuple<std::string, std::string, std::string> Split3Str(std::string_view text,
                                                            std::string_view sep) {
  auto parts = SplitN(text, sep, 3);
  parts.resize(3);
  return {std::string(parts[0]), std::string(parts[1]), std::string(parts[2])};
}

std::pair<std::string, std::string> SplitQuantifiersUnits(std::string_view text) {
  std::string s = Trim(text);
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') continue;
    // One blank is dropped, so "3  h" gives "3" and " h".
    if (c == ' ' || c == '\t' || c == '\n') return {s.substr(0, i), s.substr(i + 1)};
    return {s.substr(0, i), s.substr(i)};
  }
  return {std::string(text), {}};
}

std::string GetBetween(std::string_view text, std::string_view left, std::string_view right,
                       int64_t n) {
  for (int64_t k = 0;; k++) {
    size_t l = text.find(left);
    if (l == std::string_view::npos) return {};
    size_t start = l + left.size();
    size_t r = text.find(right, start);
    if (r == std::string_view::npos) return {};
    // A negative n never equals k, so the search goes on until the pairs run out and the result is
    // empty.
    if (k == n) return std::string(text.substr(start, r - start));
    size_t next = r + right.size();
    // Two empty delimiters never move on; every pair would enclose nothing.
    if (next == 0) return {};
    text.remove_prefix(next);
    if (text.size() <= left.size()) return {};
  }
}

namespace internal {

std::vector<std::string> MergeSetList(std::initializer_list<const std::vector<std::string>*> lists) {
  std::vector<std::string> out;
  // The views point into the input lists, not into out, whose strings move when it grows.
  std::unordered_set<std::string_view> seen;
  for (const auto* list : lists) {
    for (const auto& item : *list) {
      if (seen.insert(item).second) out.push_back(item);
    }
  }
  return out;
}

}  // namespace internal
}  // namespace corekit
