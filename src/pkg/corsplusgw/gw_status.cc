// The status pages of the gateway: the rover session list with the
// status template, the source groups and their runtime update, the
// outbound client counters and the two level switches.
#include <algorithm>

#include "corekit/format.h"
#include "hux/goutils/utils/time_helpers.h"
#include "pkg/frontbase/session_list.h"
#include "pkg/corsplusgw/gw_plugin.h"
#include "pkg/corsplusgw/rover_session.h"
#include "vek-plugs/sp/ntrip/client_node.h"
#include "vek-plugs/sp/ntrip/ntrip_client.h"

namespace corsplusgw {

corekit::Bytes CasterGWPlg::indexPage() const {
  return FrontIndex({}, "status?type=1&n=100&searchval=", {{"status?type=4", "spstatus"}});
}

std::optional<std::any> CasterGWPlg::ownPage(int64_t type, const wrapper::SuperValue& q) {
  switch (type) {
    case 1:
      return sessionList(q);
    case 4:
      return corekit::Sprintf("ntripclt: sp alive-n: %d, ntripclt: %s", ntrip::NtripClientNodeCount(),
                              ntrip::NtripClientCounters());
    case 99:
      return statusObject();
    default:
      return std::nullopt;
  }
}

std::any CasterGWPlg::sessionList(const wrapper::SuperValue& q) {
  const std::string search = q.StringByName("searchval", "");
  const int64_t n = q.AsInt64("n", 100);
  auto caster = Adapter();
  if (!caster) return std::any();
  const std::string templ = settings.load()->statusTempl;
  // The adapter's list lock is let go before any session lock is taken.
  std::vector<std::pair<NtripSession::Row, NtripSessionPtr>> rows;
  for (const auto& s : caster->Sessions<NtripSession>()) {
    NtripSession::Row r = s->RowFields();
    if (!search.empty() && r.sid.find(search) == std::string::npos && !r.user.starts_with(search)) continue;
    rows.emplace_back(std::move(r), s);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first.user < b.first.user; });
  return frontbase::SessionListOf(rows, &NtripSession::Row::debugStep, templ, n);
}

std::any CasterGWPlg::statusObject() {
  wrapper::SuperValue st = wrapper::NewSVObject();
  statusHead(st);
  const auto s = settings.load();
  st.SetKeyString("gga", s->ggaMakerConfig);
  st.SetKeyDouble("gridMaxDisM", s->gridMaxDisM);
  statusTail(st);
  return st;
}

}  // namespace corsplusgw
