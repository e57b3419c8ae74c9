#include "pkg/dem/data_download.h"

#include <filesystem>

#include "corekit/format.h"
#include "hux/MyProj/PrjHttpClt/http_clt.h"
#include "hux/goutils/utils/file_ops.h"

namespace dem {

namespace {

corekit::Error placeDownload(const std::string& tmp, const std::string& localfile, const std::string& body,
                             const DownloadRule& rule) {
  if (auto [n, werr] = utils::NewFileData(tmp, body); werr) return werr;
  if (rule.testLoad) {
    if (auto terr = rule.testLoad(tmp)) return terr;
  }
  if (rule.keepBackup && utils::FileIsExists(localfile)) {
    if (auto berr = utils::RenameFile(localfile, localfile + ".bk")) return corekit::Errorf("备份正式文件异常:%s", berr);
  }
  if (auto rerr = utils::RenameFile(tmp, localfile)) return corekit::Errorf(rule.renameErrFormat, rerr);
  return {};
}

}  // namespace

corekit::Error DownloadDataFile(const std::string& url, const std::string& localfile, const DownloadRule& rule) {
  if (url.empty() || localfile.empty()) return corekit::NewError("缺少参数, 不能进行下载");
  auto [body, err] = PrjHttpClt::GetUrl(url);
  if (err) return err;
  if (body.empty()) return corekit::Errorf("%s, 返回数据为空", url);
  const std::string tmp = localfile + ".tmp";
  if (auto perr = utils::ForceCreateFilePath(localfile)) return perr;
  // A file cut short by a full disk must never replace the good one, and a refused
  // download leaves nothing behind beside it.
  auto placed = placeDownload(tmp, localfile, body, rule);
  std::error_code ignored;
  if (placed && std::filesystem::is_regular_file(tmp, ignored)) std::filesystem::remove(tmp, ignored);
  return placed;
}

}  // namespace dem
