#include "pkg/dem/data_file_plg.h"

#include "corekit/format.h"
#include "hux/goutils/utils/file_ops.h"
#include "hux/goutils/utils/time_helpers.h"
#include "pkg/dem/point_page.h"

namespace dem {

DataFilePlg::Source DataFilePlg::source() const {
  std::lock_guard l(mu);
  return src;
}

std::pair<bool, bool> DataFilePlg::takeSource(const wrapper::SuperValue& conf, const std::string& fileKey) {
  std::lock_guard l(mu);
  bool urlChanged = false, fileChanged = false;
  const std::string u = conf.StringByName("url", "");
  if (!u.empty() && u != src.url) src.url = u, urlChanged = true;
  const std::string f = conf.StringByName(fileKey, "");
  if (!f.empty() && f != src.localfile) src.localfile = f, fileChanged = true;
  return {urlChanged, fileChanged};
}

void DataFilePlg::setLocalFile(const std::string& file) {
  std::lock_guard l(mu);
  src.localfile = file;
}

std::string DataFilePlg::lastReloadMsg() const {
  std::lock_guard l(mu);
  return last_reload_msg;
}

void DataFilePlg::reloadNow() {
  std::lock_guard r(reloadMu);
  checkReload();
}

void DataFilePlg::checkReload() {
  const auto start = corekit::SteadyNow();
  Source s = source();
  if (!(!s.localfile.empty() && utils::FileIsExists(s.localfile) && loadFile(s.localfile)) && !s.url.empty()) {
    if (s.localfile.empty()) {
      s.localfile = defaultLocalFile();
      if (!s.localfile.empty()) setLocalFile(s.localfile);
    }
    auto err = downLoadLocked();
    if (err) msgs.Warn(PlugId, rule_.msgLevel, "%s", err);
    if (!err || rule_.loadAfterFailedDownload) loadFile(s.localfile);
  }
  const std::string line =
      corekit::Sprintf("[%s]执行重载，耗时:%s", utils::NowString(), TookSince(start)) + reloadSuffix();
  std::lock_guard l(mu);
  last_reload_msg = line;
}

corekit::Error DataFilePlg::DownLoad() {
  std::lock_guard r(reloadMu);
  return downLoadLocked();
}

corekit::Error DataFilePlg::downLoadLocked() {
  const auto start = corekit::SteadyNow();
  const Source s = source();
  if (auto err = DownloadDataFile(s.url, s.localfile, rule_.download)) return err;
  msgs.Info(PlugId, rule_.msgLevel, rule_.downloadDoneFmt, utils::NowString(), TookSince(start));
  return {};
}

plgnet::HttpResult DataFilePlg::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", 0);
  switch (type) {
    case 96:
      if (auto err = DownLoad()) {
        ReplyFail(rec, err.Error());
        if (!rule_.reloadAfterFailedDownload) break;
      }
      [[fallthrough]];
    case 95:
      reloadNow();
      ReplyOK(rec);  // dropped when the download's failure was answered
      break;
    case 98:
      if (auto h = msgs.History(); h && rec.ClaimReply()) rec.ResponseSyncListNEx(*h);
      break;
    default:
      ownPage(rec, type);
  }
  return {};
}

}  // namespace dem
