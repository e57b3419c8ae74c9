#include "hux/MyProj/PrjDBUtils/ignore_fields.h"

#include <algorithm>

#include "corekit/text_trim.h"
#include "hux/goutils/utils/text_case.h"

namespace PrjDBUtils {

std::vector<std::string> SplitFieldNames(std::string_view names) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find_first_of(",;", start);
    if (end == std::string_view::npos) end = names.size();
    std::string name = corekit::Trim(names.substr(start, end - start));
    if (!name.empty()) out.push_back(std::move(name));
    start = end + 1;
  }
  return out;
}

void RemoveIgnoredFields(wrapper::SuperValue& rec, std::string_view names) {
  const std::vector<std::string> listed = SplitFieldNames(names);
  if (listed.empty()) return;
  auto ignored = [&](std::string_view member) {
    return std::any_of(listed.begin(), listed.end(),
                       [&](const std::string& n) { return utils::CompareIgnoreCase(member, n) == 0; });
  };
  auto strip = [&](wrapper::SuperValue obj) {
    if (!obj.IsObject()) return;
    std::vector<std::string> gone;
    obj.Range([&](std::string_view k, const wrapper::SuperValue&) {
      if (ignored(k)) gone.emplace_back(k);
      return true;
    });
    for (const std::string& k : gone) obj.RemoveKey(k);
  };
  strip(rec);
  strip(rec.ValueByName("__update"));
  strip(rec.ValueByName("__insert"));
}

}  // namespace PrjDBUtils
