#include "corekit/sys_logger.h"

#include <time.h>

#include <cstdio>
#include <mutex>
#include <shared_mutex>

#include "corekit/format.h"
#include "corekit/immortal.h"

namespace corekit {
namespace {

// One line on standard error: "yyyy/mm/dd hh:mi:ss " (local time), the
// text, and a line end unless the text has one.
void WriteStandardLog(int64_t, LogLevel, std::string_view, std::string_view text) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm tm;
  localtime_r(&now.tv_sec, &tm);
  char stamp[32];
  size_t n = strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S ", &tm);
  std::string line(stamp, n);
  line.append(text);
  if (line.back() != '\n') line += '\n';
  // One write per line so that lines of several threads do not interleave.
  fwrite(line.data(), 1, line.size(), stderr);
}

struct OutputSlot {
  std::shared_mutex mu;
  LogOutputFn fn = WriteStandardLog;  // guarded by mu
};

OutputSlot& Output() {
  static OutputSlot& slot = corekit::Immortal<OutputSlot>();
  return slot;
}

}  // namespace

void LogOutputFunc(int64_t calldepth, LogLevel level, std::string_view sender, std::string_view text) {
  LogOutputFn fn;
  {
    std::shared_lock lock(Output().mu);
    fn = Output().fn;
  }
  fn(calldepth, level, sender, text);
}

LogOutputFn ConfigLogOutputFunc(LogOutputFn fn) {
  if (!fn) fn = WriteStandardLog;
  std::unique_lock lock(Output().mu);
  std::swap(fn, Output().fn);
  return fn;
}

void SysLogger::VLogPrintf(LogLevel level, std::string_view format, const Args& args) {
  if (level < showlvl.load(std::memory_order_relaxed)) return;
  LogOutputFunc(skiplvl, level, sender, Vsprintf(format, args));
}

void VLogPrintf(std::string_view format, const Args& args) {
  LogOutputFunc(2, 0, "", Vsprintf(format, args));
}

}  // namespace corekit
