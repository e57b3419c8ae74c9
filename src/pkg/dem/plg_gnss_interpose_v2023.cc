#include "pkg/dem/plg_gnss_interpose_v2023.h"

#include "corekit/format.h"
#include "corekit/tasks/patrol_task.h"
#include "hux/goutils/utils/file_ops.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "pkg/dem/point_page.h"
#include "pkg/dem/point_request.h"

namespace dem {
namespace {

constexpr int64_t kMsgLevel = 1;

// The download must load as a grid of at least one row.
corekit::Error testLoad(const std::string& tmp) {
  gis::GisInterposeV3 scratch;
  auto [rows, err] = scratch.CheckReloadFromFile(tmp);
  if (err) return corekit::Errorf("内插文件尝试加载异常:%s, md5str:%s", err, utils::MD5SumFileText(tmp));
  if (rows == 0) return corekit::Errorf("内插文件为空, md5str:%s", utils::MD5SumFileText(tmp));
  return {};
}

}  // namespace

PlgGnssInterposeV2023::PlgGnssInterposeV2023()
    : DataFilePlg(0, Rule{kMsgLevel, DownloadRule{testLoad, true, "重命名到正式内插文件异常:%s"},
                          "[%s]执行下载内插基础数据，耗时:%s", true, false}) {}

corekit::Error PlgGnssInterposeV2023::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  msgs.Ensure();
  auto [urlChanged, fileChanged] = takeSource(conf, "local-file");
  if (fileChanged || interpose.Count() == 0) reloadNow();
  return {};
}

std::any PlgGnssInterposeV2023::GetValue(int64_t code, const corekit::Args& args) {
  auto q = PointRequest(code, args);
  if (!q) return {};
  auto [lat, lng, h] = *q;
  auto [found, v] = interpose.GetValue(lat, lng, nullptr);
  return found ? v : h;
}

corekit::Error PlgGnssInterposeV2023::loadFile(const std::string& file) {
  auto [rows, err] = interpose.CheckReloadFromFile(file);
  if (err) {
    auto why = corekit::Errorf("重载内插文件异常:%s, file:%s", err, file);
    msgs.Warn(PlugId, kMsgLevel, "%s", why);
    return why;
  }
  {
    std::lock_guard l(mu);
    md5sumstr = utils::MD5SumFileText(file);
  }
  if (rows > 0) return {};
  auto why = corekit::Errorf("内插文件加载失败, file:%s", file);
  msgs.Warn(PlugId, kMsgLevel, "%s", why);
  return why;
}

std::string PlgGnssInterposeV2023::reloadSuffix() { return ", " + interpose.Status(); }

void PlgGnssInterposeV2023::calcuPage(plgnet::PlgHttpRec& rec) {
  auto p = ReadCalcuPoint(rec);
  if (!p) return;
  utils::BytesBuilder trace;
  trace.AppendStr(p->traceHead);
  auto [found, v] = interpose.GetValue(p->lat, p->lng, &trace);
  if (rec.QryAsInt("detail", 0) == 1) {
    rec.ResponseText(trace.String());
    return;
  }
  rec.ResponseJSONValues("ok", found, "xyz0", XyzText(p->xyz), "blh0", BlhText(p->xyz), "h", found ? v : 0.0);
}

void PlgGnssInterposeV2023::ownPage(plgnet::PlgHttpRec& rec, int64_t type) {
  switch (type) {
    case 99: {
      const Source s = source();
      wrapper::SuperValue v = wrapper::NewSVObject();
      v.SetKeyString("status", interpose.Status());
      v.SetKeyString("url", s.url);
      v.SetKeyString("file", s.localfile);
      {
        std::lock_guard l(mu);
        v.SetKeyString("md5file", md5sumstr);
      }
      v.SetKeyString("last-reload-msg", lastReloadMsg());
      v.SetKeyString("last-warn", "");
      v.SetKeyString("reload-valid-t", "");
      v.SetKeyString("now", utils::NowString());
      plgnet::ReplyStatusObject(rec, v, true);
      break;
    }
    case 97:
      ReplyShowLevel(rec, msgs);
      break;
    default:
      ReplyPointPages(rec, type, 3, [&] { calcuPage(rec); }, true,
                      {{"status?type=3&detail=1&blh=&xyz=", "calcu"}, {"status?type=2", "last-checkvalid"}});
  }
}

corekit::Error PlgGnssInterposeV2023::Close() {
  PlgBase::Close();
  tasks::DefaultPatrolTask()->DelTask(PlugId);
  return {};
}

}  // namespace dem
