#include "hux/goutils/utils/file_rotate.h"

#include <sys/stat.h>

#include <cstdio>

#include "corekit/format.h"
#include "hux/goutils/utils/file_ops.h"
#include "hux/goutils/utils/file_paths.h"
#include "hux/goutils/utils/time_helpers.h"

namespace utils {
namespace {

bool CanQuery(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

corekit::Error CheckRotateFile(const std::string& path) {
  if (!CanQuery(path)) return corekit::Error();
  int64_t errcnt = 0;
  corekit::Error last;
  for (int n = 99; n >= 1; n--) {
    std::string from = corekit::Sprintf("%s.%d", path, n);
    if (!CanQuery(from)) continue;
    if (corekit::Error err = RenameFile(from, corekit::Sprintf("%s.%d", path, n + 1))) {
      errcnt++;
      last = err;
    }
  }
  if (errcnt > 0) {
    std::string line = corekit::Sprintf("[%s]CheckRotateFile, errcnt:%d, last err:%v\r\n", NowString(),
                                        errcnt, last);
    std::fputs(line.c_str(), stderr);
  }
  if (corekit::Error err = RenameFile(path, path + ".1")) {
    return corekit::Errorf("CheckRotateFile Rename: %s\n", err.Error());
  }
  return corekit::Error();
}

std::string NewFileNameIfExistsThenIncSN(const std::string& path) {
  std::string dir = ExtractFilePath(path);
  std::string name = PathBase(path);
  std::string stem = ExtractFileNameWithOutPathAndExt(path);
  std::string ext = name.substr(stem.size());
  std::string candidate = path;
  for (int64_t i = 1; FileIsExists(candidate); i++) {
    candidate = corekit::Sprintf("%s/%s.%d%s", dir, stem, i, ext);
  }
  return candidate;
}

}  // namespace utils
