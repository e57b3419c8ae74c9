#include "hux/goutils/utils/text_list.h"

#include <algorithm>

#include "hux/goutils/utils/utf8_rune.h"

namespace utils {

namespace {

int64_t RangeSeparated(std::string_view text, const std::function<bool(char32_t)>& is_sep,
                       const ElementVisitor& visitor) {
  int64_t passed = 0;
  size_t start = 0;
  for (size_t pos = 0; pos < text.size();) {
    const Rune r = DecodeRune(text.substr(pos));
    if (is_sep(r.code)) {
      if (!visitor(passed++, text.substr(start, pos - start))) return passed;
      start = pos + r.size;
    }
    pos += r.size;
  }
  if (start < text.size()) visitor(passed++, text.substr(start));
  return passed;
}

}  // namespace

int64_t RangeStringSep(std::string_view text, char32_t sep, const ElementVisitor& visitor) {
  return RangeSeparated(text, [sep](char32_t c) { return c == sep; }, visitor);
}

int64_t RangeStringSep2(std::string_view text, const ElementVisitor& visitor, char32_t sep1,
                        char32_t sep2) {
  return RangeSeparated(text, [sep1, sep2](char32_t c) { return c == sep1 || c == sep2; },
                        visitor);
}

bool ContainElement(std::string_view list, std::string_view element, char32_t sep) {
  bool found = false;
  RangeStringSep(list, sep, [&](int64_t, std::string_view e) {
    found = e == element;
    return !found;
  });
  return found;
}

std::string FindNonElement(std::string_view a, std::string_view b, char32_t sep) {
  std::string out;
  RangeStringSep(b, sep, [&](int64_t, std::string_view e) {
    if (!ContainElement(a, e, sep)) {
      if (!out.empty()) corekit::AppendRune(out, sep);
      out.append(e);
    }
    return true;
  });
  return out;
}

std::vector<std::string>& DeleteStrlstEle(std::vector<std::string>& list,
                                          const std::function<bool(const std::string&)>& test) {
  std::erase_if(list, test);
  return list;
}

std::string CheckGetStrlist(const std::vector<std::string>& list, int64_t index,
                            std::string_view def) {
  if (index < 0 || static_cast<uint64_t>(index) >= list.size()) return std::string(def);
  return list[static_cast<size_t>(index)];
}

std::string JoinIfNoEmpty(std::string_view sep, const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].empty()) return {};
    if (i > 0) out.append(sep);
    out.append(texts[i]);
  }
  return out;
}

int64_t StrIndex(std::string_view text, const std::vector<std::string>& list) {
  const auto it = std::find(list.begin(), list.end(), text);
  return it == list.end() ? -1 : it - list.begin();
}

}  // namespace utils
