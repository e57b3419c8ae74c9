/*
 * Redirects the standard-error descriptor into a file and back, and installs a terminate handler
 * that writes the failure and a call stack there. SetFatalRec saves the original descriptor once,
 * opens the file and redirects; DeferFatalRec closes the file and redirects to the saved
 * descriptor. The handler writes to whatever standard error refers to at that moment, so it works
 * with the record on or off.
 */
#include "hux/goutils/utils/fatal_rec.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string_view>

#include "corekit/catch_panic.h"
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

std::atomic<std::terminate_handler>& PreviousTerminate() {
  static std::atomic<std::terminate_handler> previous{nullptr};
  return previous;
}

// A failure that nothing caught ends the process here: its text and the
// stack of the place that threw (still on this thread's stack when no
// handler was found) go to standard error, the fatal record while it is on.
[[noreturn]] void OnTerminate() {
  std::string what = "没有异常";
  // Terminate can also be reached with no exception in flight, for instance when a joinable
  // std::thread is destroyed; the default text then stays.
  if (std::current_exception()) {
    try {
      // Rethrowing makes the exception current inside the catch block, where FromCurrentException
      // can read it whatever its type.
      throw;
    } catch (...) {
      what = corekit::Panic::FromCurrentException().what();
    }
  }
  std::string text =
      corekit::Sprintf("[%s]未捕捉的异常: %s\n异常堆栈信息:\n%s\n", NowString(), what, GetCallStack());
  std::fflush(stderr);
  // write may take only part of the text, so the rest is sent again; an error ends the loop so
  // that the process can still terminate.
  for (std::string_view rest = text; !rest.empty();) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  if (std::terminate_handler previous = PreviousTerminate().load()) previous();  // the runtime's own report
  std::abort();
}

void InstallTerminateHandler() {
  static std::once_flag once;
  // Must run only once: a second set_terminate would return OnTerminate itself as the previous
  // handler, and it would then call itself without end.
  std::call_once(once, [] { PreviousTerminate().store(std::set_terminate(OnTerminate)); });
}

}  // namespace

std::string GetRecFatalFile(const std::string& dir) {
  const auto& args = corekit::ProcessArgs();
  std::string program = corekit::ExtractFileNameWithOutPathAndExt(args.empty() ? std::string() : args[0]);
  return corekit::Sprintf("%s%s-%d-%s-fatal-dump.log", dir, program, static_cast<int64_t>(::getpid()),
                          corekit::FormatTime(Now(), "yyyymmdd"));
}

corekit::Error RedirectStderr(int fd, std::string_view) {
  // Sends text still buffered in stdio to the old target before the descriptor changes.
  std::fflush(stderr);
  if (::dup2(fd, STDERR_FILENO) < 0) return corekit::OsError("dup2", "stderr", errno);
  return corekit::Error();
}

corekit::Error SetFatalRec(const std::string& path) {
  auto& st = State();
  if (st.file >= 0) return corekit::NewError("已经开启！");
  InstallTerminateHandler();
  // Saved only the first time, so later records still restore the original target. The copy is
  // closed on exec and not passed on to started programs.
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
  // Closing the file's own descriptor first is harmless, since standard error holds a duplicate
  // that stays open until the redirect below.
  if (st.file < 0) return;
  ::close(st.file);
  st.file = -1;
  corekit::Error err = RedirectStderr(st.prevStderr, "");
  if (err) Complain("DeferFatalRec", err);
}

}  // namespace utils
