/*
 * Finds one key in a tag text by walking its pairs from the left; the result is a view into the
 * tag, so it lives no longer than the tag's text.
 */
#include "qvsvalue/field_table.h"

namespace qvsvalue {

std::string_view TagValue(std::string_view tag, std::string_view key) {
  size_t i = 0;
  while (i < tag.size()) {
    while (i < tag.size() && tag[i] == ' ') i++;
    const size_t name_start = i;
    while (i < tag.size() && tag[i] > ' ' && tag[i] != ':' && tag[i] != '"') i++;
    if (i == name_start || i + 1 >= tag.size() || tag[i] != ':' || tag[i + 1] != '"') return {};
    const std::string_view name = tag.substr(name_start, i - name_start);
    i += 2;
    const size_t value_start = i;
    while (i < tag.size() && tag[i] != '"') {
      // Skips the escaped character, so \" does not end the value; the backslash stays in the
      // result.
      if (tag[i] == '\\') i++;
      i++;
    }
    if (i >= tag.size()) return {};
    if (name == key) return tag.substr(value_start, i - value_start);
    i++;
  }
  return {};
}

}  // namespace qvsvalue
