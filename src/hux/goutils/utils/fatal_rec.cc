#include "hux/goutils/utils/fatal_rec.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "corekit/files.h"
#include "corekit/format.h"
#include "corekit/immortal.h"
#include "corekit/time_layout.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/time_helpers.h"

namespace utils {
namespace {

struct FatalRecState {
  int file = -1;        // the open fatal-record file
  int prevStderr = -1;  // held from the first SetFatalRec on
};

FatalRecState& State() {
  static FatalRecState& state = corekit::Immortal<FatalRecState>();
  return state;
}

void Complain(const char* what, const corekit::Error& err) {
  std::string text = corekit::Sprintf("[%s]%s>>RedirectStderr err:%s", NowString(), what, err.Error());
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string GetRecFatalFile(const std::string& dir) {
  const auto& args = corekit::ProcessArgs();
  std::string program = corekit::ExtractFileNameWithOutPathAndExt(args.empty() ? std::string() : args[0]);
  return corekit::Sprintf("%s%s-%d-%s-fatal-dump.log", dir, program, static_cast<int64_t>(::getpid()),
                          corekit::FormatTime(Now(), "yyyymmdd"));
}

corekit::Error RedirectStderr(int fd, std::string_view) {
  std::fflush(stderr);
  if (::dup2(fd, STDERR_FILENO) < 0) return corekit::OsError("dup2", "stderr", errno);
  return corekit::Error();
}

corekit::Error SetFatalRec(const std::string& path) {
  auto& st = State();
  if (st.file >= 0) return corekit::NewError("已经开启！");
  if (st.prevStderr < 0) st.prevStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  std::string name = path;
  if (name.empty()) {
    std::string dir = DumpDirectory();
    if (!dir.empty()) corekit::ForceCreatePath(dir);
    name = GetRecFatalFile(dir);
  }
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0660);
  if (fd < 0) return corekit::OsError("open", name, errno);
  st.file = fd;
  corekit::Error err = RedirectStderr(fd, name);
  if (err) Complain("SetFatalRec", err);
  return err;
}

void DeferFatalRec() {
  auto& st = State();
  if (st.file < 0) return;
  ::close(st.file);
  st.file = -1;
  corekit::Error err = RedirectStderr(st.prevStderr, "");
  if (err) Complain("DeferFatalRec", err);
}

}  // namespace utils
