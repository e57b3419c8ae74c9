#include "pkg/dem/s2_table_plg.h"

#include "corekit/format.h"
#include "corekit/tasks/patrol_task.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "pkg/dem/point_page.h"
#include "pkg/dem/table_source.h"

namespace dem {

corekit::Error S2TablePlg::ReloadConf(const wrapper::SuperValue& c) {
  if (!c) return {};
  msgs.Ensure();
  std::lock_guard r(reloadMu);
  bool changed = false;
  {
    std::lock_guard l(mu);
    Settings next = conf;
    next.lvl = c.AsInt64("lvl", 7);
    if (const std::string u = c.StringByName("url", ""); !u.empty()) next.url = u;
    if (const std::string f = c.StringByName("localFile", ""); !f.empty()) next.localfile = f;
    next.valIndex = c.AsInt64("valIndex", 0);
    next.invalidV = c.AsFloat64("invalidValue", -99999);
    // The index and the invalid value decide which rows are taken.
    changed = next.lvl != conf.lvl || next.url != conf.url || next.localfile != conf.localfile ||
              next.valIndex != conf.valIndex || next.invalidV != conf.invalidV;
    conf = next;
  }
  if (changed) reloadInterpose();
  return {};
}

S2TablePlg::Settings S2TablePlg::settings() const {
  std::lock_guard l(mu);
  return conf;
}

void S2TablePlg::reloadInterpose() {
  const Settings s = settings();
  auto [src, err] = OpenTableSource(s.localfile, s.url);
  RowsRead rows;
  if (!err) std::tie(rows, err) = loadTables(*src, s.localfile.empty() ? s.url : s.localfile, s);
  std::lock_guard l(mu);
  if (err) {
    lastReloadMsg = corekit::Sprintf("[%s]读取数据源异常:%s", utils::NowString(), err);
    return;
  }
  lastReloadMsg = corekit::Sprintf("[%s]加载数据:%d, lvl:%d, invalidV:%f, valIdx:%d, 丢弃:%d", utils::NowString(),
                                   rows.taken, s.lvl, s.invalidV, s.valIndex, rows.dropped);
}

corekit::Error S2TablePlg::DownLoad() {
  std::lock_guard r(reloadMu);
  const Settings s = settings();
  return DownloadTable(s.url, s.localfile, msgs, PlugId);
}

plgnet::HttpResult S2TablePlg::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", 0);
  switch (type) {
    case 96:
      if (auto err = DownLoad()) {
        ReplyFail(rec, err.Error());
        break;
      }
      [[fallthrough]];
    case 95: {
      std::lock_guard r(reloadMu);
      reloadInterpose();
      ReplyOK(rec);
      break;
    }
    case 97:
      ReplyShowLevel(rec, msgs);
      break;
    case 98:
      if (auto h = msgs.History(); h && rec.ClaimReply()) rec.ResponseSyncListNEx(*h);
      break;
    case 99: {
      const Settings s = settings();
      wrapper::SuperValue v = wrapper::NewSVObject();
      v.SetKeyString("url", s.url);
      v.SetKeyString("file", s.localfile);
      v.SetKeyString("md5file", "");
      {
        std::lock_guard l(mu);
        v.SetKeyString("last-reload-msg", lastReloadMsg);
      }
      v.SetKeyString("last-warn", "");
      v.SetKeyString("reload-valid-t", "");
      v.SetKeyString("now", utils::NowString());
      plgnet::ReplyStatusObject(rec, v, true);
      break;
    }
    default:
      ownPage(rec, type);
  }
  return {};
}

corekit::Error S2TablePlg::Close() {
  PlgBase::Close();
  tasks::DefaultPatrolTask()->DelTask(PlugId);
  return {};
}

}  // namespace dem
