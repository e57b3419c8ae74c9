// The source of the S2 tables (values and frame offsets): the local file
// when one is set, else the body of a GET of the URL whatever its status,
// and the download of that URL into the local file (kept as ".bk" before
// it is replaced, not test-loaded). Thread-safe (no state).
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <utility>

#include "corekit/error.h"
#include "pkg/dem/level_log.h"

namespace dem {

// "没有设定数据源" when neither is set; a missing file fails without trying
// the URL.
std::pair<std::unique_ptr<std::istream>, corekit::Error> OpenTableSource(const std::string& localfile,
                                                                          const std::string& url);

// The download, logged at level 2 as "[%s]执行下载内插数据，耗时:%s".
corekit::Error DownloadTable(const std::string& url, const std::string& localfile, const LevelLog& msgs,
                             const std::string& id);

}  // namespace dem
