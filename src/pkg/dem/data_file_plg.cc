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

void DataFilePlg::reloadNow(const corekit::Error& refusedDownload) {
  std::lock_guard r(reloadMu);
  checkReload(refusedDownload);
}

void DataFilePlg::checkReload(const corekit::Error& refusedDownload) {
  const auto start = corekit::SteadyNow();
  Source s = source();
  corekit::Error why;  // none once a file loaded
  if (s.localfile.empty()) {
    why = corekit::NewError("没有设置本地文件");
  } else if (!utils::FileIsExists(s.localfile)) {
    why = corekit::Errorf("文件%s不存在", s.localfile);
  } else {
    why = loadFile(s.localfile);
  }
  if (why && !s.url.empty()) {
    if (s.localfile.empty()) {
      s.localfile = defaultLocalFile();
      if (!s.localfile.empty()) setLocalFile(s.localfile);
    }
    const std::string localWhy = why.Error();
    auto err = downLoadLocked();
    if (err) {
      msgs.Warn(PlugId, rule_.msgLevel, "%s", err);
      why = corekit::Errorf("%s; %s", why, err);
    }
    if (!err || rule_.loadAfterFailedDownload) {
      auto lerr = loadFile(s.localfile);
      // The same file refused again needs no second mention.
      why = !lerr ? lerr : lerr.Error() == localWhy ? why : corekit::Errorf("%s; %s", why, lerr);
    }
  }
  // A refusal must not read as a reload that took effect.
  setReloadLine((why ? corekit::Sprintf("[%s]重载未生效，耗时:%s, 原因:%s", utils::NowString(), TookSince(start), why)
                     : corekit::Sprintf("[%s]执行重载，耗时:%s", utils::NowString(), TookSince(start))) +
                    (refusedDownload ? corekit::Sprintf(", 下载未生效:%s", refusedDownload) : ""));
}

void DataFilePlg::setReloadLine(const std::string& head) {
  const std::string line = head + reloadSuffix();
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
        msgs.Warn(PlugId, rule_.msgLevel, "%s", err);
        ReplyFail(rec, err.Error());
        if (rule_.reloadAfterFailedDownload) {
          reloadNow(err);
        } else {
          setReloadLine(corekit::Sprintf("[%s]下载未生效:%s", utils::NowString(), err));
        }
        break;
      }
      [[fallthrough]];
    case 95:
      reloadNow();
      ReplyOK(rec);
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
