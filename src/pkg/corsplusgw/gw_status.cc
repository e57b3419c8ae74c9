// The status pages of the gateway: the rover session list with the
// status template, the source groups and their runtime update, the
// outbound client counters and the two level switches.
#include <algorithm>

#include "corekit/format.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/status_page.h"
#include "pkg/frontbase/bypass_conf.h"
#include "pkg/corsplusgw/gw_plugin.h"
#include "pkg/corsplusgw/rover_session.h"
#include "vek-plugs/sp/ntrip/client_node.h"
#include "vek-plugs/sp/ntrip/ntrip_client.h"

namespace corsplusgw {
namespace {

corekit::Bytes indexPage() {
  return corekit::Bytes(plgbase::IndexPage({{"status?type=99", "status"},
                                            {"status?type=98&n=100&searchval=", "msglist"},
                                            {"status?type=97&lvl=", "msgshowlvl"},
                                            {"status?type=1&n=100&searchval=", "lst"},
                                            {"status?type=2", "bypass"},
                                            {"status?type=3&group=&id=&connstr=&sn=", "bypassUpdate"},
                                            {"status?type=4", "spstatus"}}));
}

}  // namespace

std::any CasterGWPlg::DoStatusRequestRequest(const corekit::Args& args) {
  auto [q, err] = plgbase::NewSVArgs(true, args);
  if (!q || !q.Val()) return indexPage();
  std::any answer;
  switch (q.AsInt64("type", 0)) {
    case 1:
      answer = sessionList(q);
      break;
    case 2:
      // Upstream connection texts may carry their credentials.
      answer = utils::MaskSecretText(srcList.GetStatusText(1));
      break;
    case 3:
      answer = frontbase::ByPassUpdate(srcList, q, indexPage());
      break;
    case 4:
      answer = corekit::Sprintf("ntripclt: sp alive-n: %d, ntripclt: %s", ntrip::NtripClientNodeCount(),
                                ntrip::NtripClientCounters());
      break;
    case 97:
    case 98:
      answer = msgs.StatusPage(args, {}, {});
      break;
    case 99:
      answer = statusObject();
      break;
    default:
      answer = indexPage();
  }
  q.Clear();
  return answer;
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
  wrapper::SuperValue list = wrapper::NewSVArray();
  int64_t sn = 0;
  for (const auto& [r, s] : rows) {
    wrapper::SuperValue row = list.AppendObject();
    row.SetKeyInt("sn", ++sn);
    row.SetKeyString("id", r.sid);
    row.SetKeyString("user", r.user);
    if (!templ.empty()) {
      auto [extra, perr] = wrapper::NewSVFromBufCache(s->FillRowTemplate(templ), false);
      if (!perr && extra.IsObject()) {
        extra.Range([&](std::string_view k, const wrapper::SuperValue& v) {
          row.SetKeyValue(k, v);
          return true;
        });
      }
    }
    row.SetKeyString("debug", r.debugStep);
    if (sn >= std::max<int64_t>(n, 1)) break;
  }
  return list;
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
