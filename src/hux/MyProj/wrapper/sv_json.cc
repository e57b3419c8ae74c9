// JSON text of handles, JSON files and CSV text of arrays of records.
// Date-times are written in the "/Date(ms)/" form throughout.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "corekit/files.h"
#include "corekit/format.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/MyProj/wrapper/sv_internal.h"
#include "qvsvalue/json_writer.h"

namespace wrapper {

using qvsvalue::QvValue;

// A null node gives an empty text and not "null", so saving an empty handle writes an empty file.
std::string qvvalueAsJsonBytes(const QvValue* node, bool escape, bool indent) {
  std::string out;
  if (node == nullptr) return out;
  const uint8_t mode = escape ? 1 : 2;
  if (indent) {
    qvsvalue::formatValue(node, mode, true, out, 0);
  } else {
    qvsvalue::Value2Json(node, mode, true, out);
  }
  return out;
}

// One flag sets two things: true means escaped and on one line, false means plain UTF-8 and
// indented.
std::string SuperValue::AsJSONBytes(bool compact) const { return AsJSONBytesEx(compact, !compact); }

std::string SuperValue::AsJSONBytesEx(bool escape, bool indent) const {
  return qvvalueAsJsonBytes(Val(), escape, indent);
}

namespace {

// The file a write lands in: the target of a symbolic link, else the path.
std::string WriteTarget(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, where stat would follow it. A path that does not exist yet is
  // returned unchanged.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// write may take fewer bytes than asked, so the loop goes on with the rest: if 4096 of 5000 are
// taken, 904 remain. A call interrupted by a signal is repeated.
corekit::Error WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return corekit::OsError("write", path, errno);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return corekit::Error();
}

// Creates a new file beside target; returns its descriptor and name.
std::pair<int, std::string> CreateTemp(const std::string& target) {
  // Relaxed order is enough, as the counter only has to give each thread a different number.
  static std::atomic<uint64_t> seq{0};
  for (;;) {
    std::string name = corekit::Sprintf("%s.%d.%d.tmp", target, static_cast<int64_t>(::getpid()),
                                        seq.fetch_add(1, std::memory_order_relaxed));
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL refuses a name already in use, and the loop then tries the next number. Other errors
    // go back as a negative descriptor.
    if (fd >= 0 || errno != EEXIST) return {fd, std::move(name)};
  }
}

}  // namespace

// The data goes to a temporary file in the target's directory, which then replaces the target by
// rename. Until that step the previous file is untouched, and errors name the caller's path, not
// the temporary one.
corekit::Error Value2File(const QvValue* node, const std::string& path, bool bom, bool escape, bool indent) {
  const std::string target = WriteTarget(path);
  auto [fd, temp] = CreateTemp(target);
  if (fd < 0) return corekit::OsError("open", path, errno);
  struct stat old;
  if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);  // a rewrite keeps the mode
  if (bom) (void)WriteAll(fd, "\xEF\xBB\xBF", path);
  corekit::Error err = WriteAll(fd, qvvalueAsJsonBytes(node, escape, indent), path);
  // Syncing before the rename keeps the name from pointing at data not yet written out.
  if (!err && ::fsync(fd) != 0) err = corekit::OsError("sync", path, errno);
  // The descriptor is closed after a failure too, but the earlier error is kept.
  if (::close(fd) != 0 && !err) err = corekit::OsError("close", path, errno);
  if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = corekit::OsError("rename", path, errno);
  if (err) ::unlink(temp.c_str());
  return err;
}

corekit::Error SuperValue::SaveFile(const std::string& path, bool indent) const {
  return Value2File(Val(), path, false, false, indent);
}

corekit::Error SuperValue::SaveFile2(const std::string& path, bool indent, bool escape) const {
  return Value2File(Val(), path, false, escape, indent);
}

std::string SuperValue::ArrayAsCsv(std::string_view sep) const {
  std::string out;
  bool header = true;
  Range([&](std::string_view, const SuperValue& rec) {
    QvValue* r = rec.Val();
    // A record without members has a count of 0 and gives an empty line.
    const int64_t n = r->Count();
    if (header) {
      for (int64_t i = 0; i < n; i++) {
        if (i > 0) out += sep;
        out += r->KeyNameByIndex(i);
      }
      out += "\r\n";
      header = false;
    }
    // Values go out by position, whatever their keys, and may outnumber the header's columns.
    for (int64_t i = 0; i < n; i++) {
      if (i > 0) out += sep;
      out += qvvalueToStr(r->ValueByIndex(i), "");
    }
    out += "\r\n";
    return true;
  });
  return out;
}

}  // namespace wrapper
