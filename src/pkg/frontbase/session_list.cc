#include "pkg/frontbase/session_list.h"

#include <algorithm>

namespace frontbase {

wrapper::SuperValue SessionListPage(const std::vector<SessionRow>& rows, int64_t n) {
  wrapper::SuperValue list = wrapper::NewSVArray();
  int64_t sn = 0;
  for (const auto& r : rows) {
    wrapper::SuperValue row = list.AppendObject();
    row.SetKeyInt("sn", ++sn);
    row.SetKeyString("id", r.sid);
    row.SetKeyString("user", r.user);
    if (r.fill) {
      auto [extra, err] = wrapper::NewSVFromBufCache(r.fill(), false);
      if (!err && extra.IsObject()) {
        extra.Range([&](std::string_view k, const wrapper::SuperValue& v) {
          row.SetKeyValue(k, v);
          return true;
        });
      }
    }
    row.SetKeyString("debug", r.debug);
    if (sn >= std::max<int64_t>(n, 1)) break;
  }
  return list;
}

}  // namespace frontbase
