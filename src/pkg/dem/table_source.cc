#include "pkg/dem/table_source.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "corekit/clock.h"
#include "corekit/files.h"
#include "hux/goutils/utils/duration_text.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/goutils/whttp/http_get.h"
#include "pkg/dem/data_download.h"

namespace dem {

std::pair<std::unique_ptr<std::istream>, corekit::Error> OpenTableSource(const std::string& localfile,
                                                                          const std::string& url) {
  if (!localfile.empty()) {
    std::unique_ptr<std::istream> f = std::make_unique<std::ifstream>(localfile, std::ios::binary);
    if (!static_cast<std::ifstream&>(*f).is_open()) return {nullptr, corekit::OsError("open", localfile, errno)};
    return {std::move(f), corekit::Error()};
  }
  if (!url.empty()) {
    auto [body, err] = whttp::DefaultHttpGetRespBuf(url);
    if (err) return {nullptr, err};
    std::unique_ptr<std::istream> in = std::make_unique<std::istringstream>(std::move(body));
    return {std::move(in), corekit::Error()};
  }
  return {nullptr, corekit::NewError("没有设定数据源")};
}

corekit::Error DownloadTable(const std::string& url, const std::string& localfile, const LevelLog& msgs,
                             const std::string& id) {
  const auto start = corekit::SteadyNow();
  if (auto err = DownloadDataFile(url, localfile, DownloadRule{})) return err;
  msgs.Info(id, 2, "[%s]执行下载内插数据，耗时:%s", utils::NowString(), TookSince(start));
  return {};
}

}  // namespace dem
