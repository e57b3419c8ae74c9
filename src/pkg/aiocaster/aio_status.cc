// The status pages of the front end: the rover session list, the
// traffic-split groups and their runtime update, the stream and VRS
// counters, and the two level switches.
#include <algorithm>

#include "corekit/format.h"
#include "hux/goutils/gnss/gnss_time.h"
#include "hux/goutils/utils/time_helpers.h"
#include "pkg/aiocaster/aio_plugin.h"
#include "pkg/aiocaster/rover_session.h"
#include "pkg/frontbase/session_list.h"
#include "pkg/vekvrs/vrs_client.h"
#include "vek-plugs/sp/ntrip/client_node.h"
#include "vek-plugs/sp/ntrip/ntrip_client.h"

namespace aiocaster {

// The linked queries carry the type numbers that ownPage switches on, so both must change
// together.
corekit::Bytes CasterGWPlg::indexPage() const {
  return FrontIndex({{"status?type=96&lvl=", "decodeLvl"}}, "status?type=1&n=100&flag=0&searchval=",
                    {{"status?type=4", "spstatus"}});
}

namespace {

// The "flag" 1 filter: sessions older than 10 s without timely RTCM.
bool lagging(const NtripSession::Row& r) {
  if (corekit::Now().Sub(r.loginT) <= 10 * corekit::Second) return true;
  return r.rtcmT.IsZero() || gnss::RTKGPSDelaySecs(r.rtcmT) >= 3;
}

}  // namespace

// An empty optional means the type is not handled here. That differs from an optional holding an
// empty value, which type 1 gives while there is no adapter.
std::optional<std::any> CasterGWPlg::ownPage(int64_t type, const wrapper::SuperValue& q) {
  switch (type) {
    case 1:
      return sessionList(q);
    case 4:
      return spStatus();
    case 96: {
      const auto lvl = static_cast<int8_t>(q.AsInt64("lvl", -1));
      // -1 stands for a missing level, so a query without "lvl" just reports the current one. A
      // level set here lasts until the next reload, which stores the configured value again.
      if (lvl != -1) decodeLvl.store(lvl);
      return corekit::Sprintf("{\"code\":0,\"lvl\":%d}", decodeLvl.load());
    }
    case 99:
      return statusObject();
    default:
      return std::nullopt;
  }
}

bool CasterGWPlg::StatusRequestChanges(const wrapper::SuperValue& query) const {
  if (query.AsInt64("type", 0) == 96) return SetsLevel(query);
  return FrontPlugin::StatusRequestChanges(query);
}

std::any CasterGWPlg::sessionList(const wrapper::SuperValue& q) {
  const std::string search = q.StringByName("searchval", "");
  const int64_t n = q.AsInt64("n", 100);
  const bool onlyLagging = q.AsInt64("flag", 0) == 1;
  auto caster = Adapter();
  if (!caster) return std::any();
  const std::string templ = settings.load()->statusTempl;
  // The adapter's list lock is let go before any session lock is taken.
  std::vector<std::pair<NtripSession::Row, NtripSessionPtr>> rows;
  for (const auto& s : caster->Sessions<NtripSession>()) {
    // The row is copied out once, so filtering and sorting work on fixed values while the session
    // goes on changing.
    NtripSession::Row r = s->RowFields();
    // The session id matches anywhere, but user and user agent only from their start: "ab" finds
    // sid "xaby" but not user "xaby". An empty search keeps every row.
    if (!search.empty() && r.sid.find(search) == std::string::npos && !r.user.starts_with(search) &&
        !r.userAgent.starts_with(search)) {
      continue;
    }
    if (onlyLagging && !lagging(r)) continue;
    rows.emplace_back(std::move(r), s);
  }
  // Ordering by user and then session id keeps the list steady between requests, whatever order
  // the adapter returns. It runs before the limit n is handed on.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first.user, a.first.sid) < std::tie(b.first.user, b.first.sid);
  });
  return frontbase::SessionListOf(rows, &NtripSession::Row::debugMsg, templ, n);
}

// Only the caster line comes from this plugin's adapter, and its text is empty when there is none.
// The other two lines come from free functions, not from this object.
std::string CasterGWPlg::spStatus() {
  auto adp = Adapter();
  return corekit::Sprintf("caster:%s\n", adp ? adp->StatusText() : std::string()) +
         corekit::Sprintf("ntripclt: sp alive-n: %d, ntripclt: %s\n", ntrip::NtripClientNodeCount(),
                          ntrip::NtripClientCounters()) +
         corekit::Sprintf("vekvrs:%s\n", vekvrs::GetVekVrsReqStatus());
}

std::any CasterGWPlg::statusObject() {
  wrapper::SuperValue st = wrapper::NewSVObject();
  std::shared_ptr<sputils::SpBasePub> pub;
  std::shared_ptr<sputils::SpBaseSub> notices;
  {
    // Both link pointers are copied under the reload lock, so they belong to the same
    // configuration. The copies keep the objects alive while their status text is built after the
    // lock is released.
    std::shared_lock lock(reloadLk);
    pub = links.tracePub;
    notices = links.authSub;
  }
  statusHead(st);
  st.SetKeyString("tracePub", pub ? pub->StatusText() : std::string());
  st.SetKeyInt("decodeLvl", decodeLvl.load());
  st.SetKeyString("authNotify", notices ? notices->StatusText() : std::string());
  const auto s = settings.load();
  st.SetKeyString("gga", s->ggaMakerConfig);
  st.SetKeyDouble("gridMaxDisM", s->gridMaxDisM);
  // The cast comes before the division to keep fractions: an interval of 1500 ms shows as 1.5.
  st.SetKeyDouble("upstreamSwitchSecs", static_cast<double>(s->upstreamSwitchInterval) / corekit::Second);
  statusTail(st);
  return st;
}

}  // namespace aiocaster
