// Downloading a position plugin's data file into its local path through
// the shared HTTP client (certificates checked): the body is written to
// the path plus ".tmp", optionally test-loaded, the previous file is
// optionally kept as ".bk", and the download is moved into place. Each
// plugin's rule picks the options. Thread-safe as far as the files are:
// callers serialise the downloads of one path.
#pragma once

#include <functional>
#include <string>

#include "corekit/error.h"

namespace dem {

struct DownloadRule {
  // Run on the ".tmp" file before anything is moved; its error ends the
  // download with the local file untouched. Empty: no test load.
  std::function<corekit::Error(const std::string& tmpPath)> testLoad;
  bool keepBackup = true;  // the previous file moves to ".bk"
  // The error of the final rename, with the rename error's text.
  std::string renameErrFormat = "重命名到正式内插文件异常:%s";
};

// "缺少参数, 不能进行下载" without url or path; the client's error; "%s,
// 返回数据为空" (the URL) for an empty body; a failed write of the ".tmp"
// file ends the download before any file is moved.
corekit::Error DownloadDataFile(const std::string& url, const std::string& localfile, const DownloadRule& rule);

}  // namespace dem
