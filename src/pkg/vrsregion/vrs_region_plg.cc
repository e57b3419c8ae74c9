#include "pkg/vrsregion/vrs_region_plg.h"

#include <chrono>

#include "corekit/clip_text.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/grouptask/group_task.h"
#include "corekit/strmap.h"
#include "corekit/text_convert.h"
#include "corekit/tasks/patrol_task.h"
#include "corekit/time_text.h"
#include "hux/goutils/whttp/http_get.h"
#include "hux/plg/plgbase/status_page.h"
#include "pkg/s2u/geojson.h"
#include "pkg/s2u/s2_cells.h"
#include "pkg/vrsregion/region_id.h"

namespace vrsregion {
namespace {

constexpr auto kRetryInterval = 10 * corekit::Second;
// Outside text (ids, bodies) in a message: a retry every 10 s must not
// log a whole document each time.
constexpr size_t kLogTextBytes = 256;

// The service answers any status with a body: what it sent (an error page,
// say) tells the operator more than the parser's complaint alone.
corekit::Error withReply(const corekit::Error& err, std::string_view reply) {
  return corekit::Errorf("%s, 响应:%s", err.Error(), corekit::ClipText(reply, kLogTextBytes));
}

std::string replaceAll(std::string text, std::string_view from, const std::string& to) {
  for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size())) {
    text.replace(p, from.size(), to);
  }
  return text;
}

}  // namespace

corekit::Error VrsRegionPlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  msgs.Ensure();
  msgs.TakeLevel(conf);
  std::string detail;
  {
    std::lock_guard l(mu);
    regionListApi = conf.StringByName("regionListApi", "");
    regionDetailApi = conf.StringByName("regionDetailApi", "");
    detail = regionDetailApi;
  }
  regionDetailGetFrom.Update(detail);
  const int64_t before = loadsDone.load();
  checkReload();
  {
    // The load usually ends well within this; the retry entry takes over
    // from a slow one.
    std::unique_lock l(mu);
    loaded.wait_for(l, std::chrono::seconds(1), [&] { return loadsDone.load() != before; });
  }
  std::weak_ptr<PlgBase> self = weak_from_this();
  tasks::DefaultPatrolTask()->AddTask(PlugId, kRetryInterval, [self](const std::any&, const corekit::Args&) {
    auto p = std::static_pointer_cast<VrsRegionPlg>(self.lock());
    if (p && p->errloadflag.load() == 1) p->checkReload();
  });
  return {};
}

void VrsRegionPlg::checkReload() {
  std::weak_ptr<PlgBase> self = weak_from_this();
  grouptask::DefaultGroupTask()->PostTaskFunc(PlugId, [self] {
    auto p = std::static_pointer_cast<VrsRegionPlg>(self.lock());
    if (!p) return;
    corekit::Error err = p->reloadRegionList();
    {
      std::lock_guard l(p->mu);
      p->lastmsg = err ? corekit::Sprintf("[%s]区域加载异常:%s", corekit::NowString(), err)
                       : corekit::Sprintf("[%s]区域加载成功", corekit::NowString());
      p->errloadflag.store(err ? 1 : 0);
      p->loadsDone.fetch_add(1);
    }
    p->loaded.notify_all();
  });
}

corekit::Error VrsRegionPlg::reloadRegionList() {
  std::string api;
  {
    std::lock_guard l(mu);
    api = regionListApi;
  }
  auto [body, err] = whttp::DefaultHttpGetRespBuf(api);
  if (err) return err;
  auto [list, perr] = wrapper::NewSVFromBuf(body);
  if (perr) return withReply(perr, body);
  const wrapper::SuperValue data = list.ValueByName("data");
  if (!data) return corekit::Errorf("区域列表api缺少data数据:%s", corekit::ClipText(body, kLogTextBytes));
  auto set = std::make_shared<vrsRegions>();
  corekit::Error failed;
  data.Range([&](std::string_view, const wrapper::SuperValue& entry) {
    if (entry.AsInt64("fstate", 0) != 0) return true;
    const std::string id = entry.StringByName("fid", "");
    if (!SafeRegionID(id)) {
      msgs.Warn(PlugId, 2, "[%s][%s]:非法的区域ID", PlugId, corekit::ClipText(id, kLogTextBytes));
      return true;
    }
    const auto start = corekit::SteadyNow();
    if (auto derr = reloadRegionDetail(*set, id)) {
      msgs.Warn(PlugId, 2, "[%s][%s]:%s", PlugId, id, derr);
      failed = derr;
      return false;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(corekit::SteadyNow() - start).count();
    msgs.Info(PlugId, 2, "[%s],%d(ms)", id, static_cast<int64_t>(ms));
    return true;
  });
  if (failed) return failed;
  // A list of only unusable entries must not take every rover out of its
  // region: the regions in use stay and the load is tried again.
  if (set->Regions().empty()) return corekit::NewError("区域列表没有可用的区域, 保留使用中的区域");
  std::lock_guard l(mu);
  lst = std::move(set);
  return {};
}

corekit::Error VrsRegionPlg::reloadRegionDetail(vrsRegions& set, const std::string& id) {
  std::string source;
  {
    std::lock_guard l(mu);
    source = regionDetailApi;
  }
  auto [detail, err] = regionDetailGetFrom.GetFromS(replaceAll(source, "{{id}}", id));
  if (err) return err;
  corekit::Error aerr =
      set.AddRegionDetail(id, detail, [&](const std::string& text) { msgs.Warn(PlugId, 2, "%s", text); });
  return aerr ? withReply(aerr, detail) : aerr;
}

std::shared_ptr<const vrsRegions> VrsRegionPlg::regions() const {
  std::lock_guard l(mu);
  return lst;
}

std::string VrsRegionPlg::GetRegionID(double lng, double lat) {
  auto set = regions();
  return set ? set->GetRegionID(lng, lat) : "";
}

std::pair<std::array<double, 7>, bool> VrsRegionPlg::GetRequestBlh(double lat, double lng, double h) {
  auto set = regions();
  if (!set) return {{}, false};
  return set->GetRequestBlh(lat, lng, h);
}

std::pair<std::string, corekit::Error> VrsRegionPlg::GetRegionGeoJSON(const std::string& id) {
  auto set = regions();
  if (!set) return {"", corekit::NewError("region not found")};
  return set->GetRegionGeoJSON(id);
}

std::any VrsRegionPlg::GetValue(int64_t code, const corekit::Args& args) {
  if (code != 1) return {};
  if (args.size() < 2) return corekit::NewError("invalid params, (l, b)");
  const auto* l = std::any_cast<double>(&args[0]);
  const auto* b = std::any_cast<double>(&args[1]);
  const double lng = l ? *l : 0, lat = b ? *b : 0;
  if (lng == 0 || lat == 0) return {};
  return corekit::StrMap{{"id", GetRegionID(lng, lat)}};
}

std::string VrsRegionPlg::requestBlhPage(const std::string& blh) {
  const auto v = corekit::StrTo3Float64(blh, ",");
  const double lat = v[0], lng = v[1];
  auto [r, ok] = GetRequestBlh(lat, lng, v[2]);
  if (!ok) return corekit::Sprintf("%.4f %.4f, 所属区域:%s", lng, lat, GetRegionID(lng, lat));
  std::string out = "{\"type\": \"FeatureCollection\", \"features\": [";
  out += s2u::S2Cells2MultiLine0(std::vector<S2CellId>{s2u::CellIDFromLatLng(r[3], r[4]), s2u::CellIDFromLatLng(r[5], r[6])}, 0);
  out += ",";
  out += s2u::S2CellUnion2PointGeojson(std::vector<S2CellId>{s2u::CellIDFromLatLng(lat, lng), s2u::CellIDFromLatLng(r[0], r[1])}, 0);
  return out + "\n]}";
}

std::any VrsRegionPlg::DoStatusRequestRequest(const corekit::Args& args) {
  auto [q, err] = plgbase::NewSVArgs(true, args);
  const int64_t type = q && q.Val() ? q.AsInt64("type", 0) : 0;
  const std::string blh = type == 2 ? q.StringByName("blh", "") : "";
  const std::string id = type == 3 ? q.StringByName("id", "") : "";
  if (q) q.Clear();
  switch (type) {
    case 1: {
      std::string out;
      if (auto set = regions()) {
        for (const vrsRegionItem& r : set->Regions()) out += corekit::Sprintf("id:%s\n", r.id);
      }
      return out;
    }
    case 2:
      return requestBlhPage(blh);
    case 3: {
      if (id.empty()) return std::string("invalid id");
      auto [text, gerr] = GetRegionGeoJSON(id);
      return gerr ? gerr.Error() : text;
    }
    case 10:
      checkReload();
      return std::string(R"({"code":0})");
    default:
      return msgs.StatusPage(
          args,
          [&](wrapper::SuperValue& st) {
            auto set = regions();
            st.SetKeyValue("msgShowLvl", static_cast<int64_t>(msgs.Level()));
            st.SetKeyValue("regionN", static_cast<int64_t>(set ? set->Regions().size() : 0));
            std::lock_guard l(mu);
            st.SetKeyString("lastmsg", lastmsg);
          },
          [] {
            return std::any(corekit::Bytes(plgbase::IndexPage({{"status?type=99", "status"},
                                                                {"status?type=98&n=100&searchval=", "msglist"},
                                                                {"status?type=97&lvl=", "msgshowlvl"},
                                                                {"status?type=1&n=100&searchval=", "lst"},
                                                                {"status?type=2&blh=", "requestBlh"},
                                                                {"status?type=3&id=", "regionGeo"},
                                                                {"status?type=10&lvl=", "reload"}})));
          });
  }
}

corekit::Error VrsRegionPlg::Close() {
  regionDetailGetFrom.Close();
  PlgBase::Close();
  tasks::DefaultPatrolTask()->DelTask(PlugId);
  return {};
}

}  // namespace vrsregion
