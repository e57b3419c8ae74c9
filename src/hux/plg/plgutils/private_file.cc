#include "hux/plg/plgutils/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "corekit/format.h"
#include "hux/goutils/utils/file_ops.h"

namespace plgutils {

namespace {

corekit::Error SysError(const char* op, const std::string& path) {
  return corekit::NewError(corekit::Sprintf("%s %s: %s", op, path, std::strerror(errno)), errno);
}

}  // namespace

corekit::Error WritePrivateFile(const std::string& path, std::string_view data) {
  if (auto err = utils::ForceCreateFilePath(path)) return err;
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return SysError("open", tmp);
  // A temporary file left by an older release may have wider rights.
  bool ok = ::fchmod(fd, 0600) == 0;
  for (size_t done = 0; ok && done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  corekit::Error err = ok ? corekit::Error() : SysError("write", tmp);
  if (::close(fd) != 0 && !err) err = SysError("close", tmp);
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = SysError("rename", tmp);
  if (err) ::unlink(tmp.c_str());
  return err;
}

}  // namespace plgutils
