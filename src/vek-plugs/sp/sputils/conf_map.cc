/*
 * Flattens configuration values and key texts into string maps through URLFormDecode.
 */
#include "vek-plugs/sp/sputils/conf_map.h"

namespace sputils {

corekit::StrMap SV2ConfMap(const wrapper::SuperValue& conf, corekit::StrMap m) {
  if (!conf) return m;
  if (conf.IsObject()) {
    const std::string url = conf.StringByName("url", "");
    // Must come before the members are copied: with url "a=1&b=2" and a member b of 3, b ends as
    // "3".
    if (!url.empty()) m.URLFormDecode(url);
    conf.Range([&](std::string_view key, const wrapper::SuperValue& v) {
      m[std::string(key)] = v.String();
      return true;
    });
  } else if (conf.IsString()) {
    m.URLFormDecode(conf.String());
  }
  return m;
}

corekit::StrMap KeyConfMap(std::string_view key) {
  corekit::StrMap m;
  m.URLFormDecode(key);
  return m;
}

}  // namespace sputils
